delete from olts_configs_vlans where id = :id
