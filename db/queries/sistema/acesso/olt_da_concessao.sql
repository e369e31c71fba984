select ID_OLT
from usuarios_olts
where ID = :id
