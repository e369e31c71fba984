select LOGIN, NOME
from usuarios
where ID = :id
