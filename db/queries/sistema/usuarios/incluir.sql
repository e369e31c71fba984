insert into usuarios (id, nome, login, senha, administrador)
values (:id, :nome, :login, :senha, :admin)
