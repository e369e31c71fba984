select id, nome, senha
from usuarios
where login = :login
