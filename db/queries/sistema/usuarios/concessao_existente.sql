select id
from usuarios_olts
where id_olt = :o and id_usuario = :u
