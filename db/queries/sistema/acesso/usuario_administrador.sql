select administrador
from usuarios
where id = :id
