delete
from usuarios_olts
where id = :id
