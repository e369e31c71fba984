select * from olts_configs
