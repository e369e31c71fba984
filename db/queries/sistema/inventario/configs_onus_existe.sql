select ID from olts_configs_onus where id = :id
