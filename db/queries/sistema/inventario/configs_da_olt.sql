select * from olts_configs where id_olt = :idOLT
