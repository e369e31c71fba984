delete from usuarios_sessoes
where USUARIO_ID = :id
