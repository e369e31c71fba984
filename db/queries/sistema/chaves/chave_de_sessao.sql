-- a session key still within its lifetime: logged in after :criadaDepois, used after :usadaDepois
select first 1 u.ID, u.ADMINISTRADOR, us.DATA, coalesce(us.ULTIMO_USO, us.DATA) as ULTIMO_USO
from usuarios_sessoes us
join usuarios u on u.ID = us.USUARIO_ID
where us.GUID = :k
and us.DATA > :criadaDepois
and coalesce(us.ULTIMO_USO, us.DATA) > :usadaDepois
