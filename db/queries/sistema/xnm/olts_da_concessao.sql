-- The management-system id of the OLT of one grant, on one server (what an API key reaches).
select O.ANM2K_OLT_ID from usuarios_olts as UO
join olts as O on (O.ID = UO.ID_OLT)
where UO.ID = :idGrant and O.ID_SERVIDOR = :idServidor
