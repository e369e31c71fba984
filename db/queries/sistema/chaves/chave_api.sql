select first 1 uo.ID, uo.ID_USUARIO
from usuarios_olts uo
join usuarios u on u.ID = uo.ID_USUARIO
where uo.API_KEY = :k
