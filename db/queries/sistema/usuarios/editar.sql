update usuarios
set nome = :nome, login = :login, senha = :senha, administrador = :admin
where id = :id
