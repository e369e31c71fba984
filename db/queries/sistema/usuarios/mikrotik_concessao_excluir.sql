delete from usuarios_mikrotiks
where ID_USUARIO = :u and ID_MIKROTIK = :m
