select first 1 u.ID, u.ADMINISTRADOR
from usuarios_sessoes us
join usuarios u on u.ID = us.USUARIO_ID
where us.GUID = :k
