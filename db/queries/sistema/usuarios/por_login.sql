select ID
from USUARIOS
where LOGIN = :login
