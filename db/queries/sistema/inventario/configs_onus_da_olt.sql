select * from olts_configs_onus where id_olt = :idOLT
