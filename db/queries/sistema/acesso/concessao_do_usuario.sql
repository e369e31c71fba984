SELECT uo.ID as uoID
FROM usuarios_olts uo
LEFT outer JOIN olts o ON (uo.ID_OLT = o.ID)
LEFT OUTER JOIN servidores_anm2k ANM on (ANM.ID = o.ID_SERVIDOR)
WHERE uo.ID_USUARIO = :u AND o.ID_SERVIDOR = :s AND o.ANM2K_OLT_ID = :o
