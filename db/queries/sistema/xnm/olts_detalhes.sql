SELECT  O.ANM2K_OLT_ID Codigo, ANM2K_OLT_IP2 IP, ANM2K_MODELO MODELO, O.NOME NOME_LOCAL, ANM2K_OLT_NOME NOME_REMOTO from usuarios_olts as UO
left outer join olts as O on (O.id = UO.ID_OLT)
left outer join servidores_anm2k as S ON (S.ID = O.ID_SERVIDOR)
 WHERE UO.ID = :IdUOLT
