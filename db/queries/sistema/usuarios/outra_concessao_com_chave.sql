select id
from usuarios_olts
where API_KEY = :k and ID <> :id
