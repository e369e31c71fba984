delete from olts_configs where id_olt = :id
