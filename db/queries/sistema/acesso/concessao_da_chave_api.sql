select id, id_usuario
from usuarios_olts
where api_key = :k
