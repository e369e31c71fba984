delete
from usuarios
where id = :id
