select id
from olts
where id_servidor = :id
