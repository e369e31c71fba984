delete
from usuarios_olts
where id_usuario = :id
