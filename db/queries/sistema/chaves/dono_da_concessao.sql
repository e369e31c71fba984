select ID_USUARIO
from usuarios_olts
where ID = :id
