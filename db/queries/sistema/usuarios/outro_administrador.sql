select id
from usuarios
where administrador = 1 and id <> :id
