select ID
from USUARIOS
where LOGIN = :login and ID <> :id
