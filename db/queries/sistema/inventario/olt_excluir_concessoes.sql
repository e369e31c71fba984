delete from usuarios_olts where id_olt = :id
