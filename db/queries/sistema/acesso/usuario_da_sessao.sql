select USUARIO_ID
from usuarios_sessoes
where GUID = :k
