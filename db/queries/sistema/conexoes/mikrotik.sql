select *
from mikrotiks
where id = :id
