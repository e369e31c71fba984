select * from olts_configs_onus
