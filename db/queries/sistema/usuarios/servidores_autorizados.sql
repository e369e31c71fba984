select min(U.ID) as ID_USUARIO, S.ID AS ID_SERVIDOR, min(S.NOME) AS NOME_SERVIDOR
from usuarios_olts as U
left outer join olts as O on (O.id = U.ID_OLT)
left outer join servidores_anm2k as S ON (S.ID = O.ID_SERVIDOR)
group by ID_SERVIDOR
