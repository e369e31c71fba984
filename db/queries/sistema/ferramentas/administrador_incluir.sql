insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR)
values (:id, :nome, :login, :senha, 1)
