delete
from olts
where id = :id
