update usuarios
set nome = :nome, login = :login, administrador = :admin
where id = :id
