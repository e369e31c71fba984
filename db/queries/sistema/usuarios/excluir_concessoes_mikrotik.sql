delete from usuarios_mikrotiks
where ID_USUARIO = :id
