delete from olts_configs_onus where id = :id
