delete
from permissoes
where id_usuario = :id
