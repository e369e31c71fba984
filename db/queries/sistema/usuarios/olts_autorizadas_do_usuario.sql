select U.ID, U.ID_OLT, S.ID AS ID_SERVIDOR, O.ANM2K_OLT_ID, O.NOME AS NOME_OLT
from usuarios_olts as U
left outer join olts as O on (O.id = U.ID_OLT)
left outer join servidores_anm2k as S ON (S.ID = O.ID_SERVIDOR)
where U.ID_USUARIO = :idUsuario
and O.ID_SERVIDOR = :idServidor
