-- The management-system ids of the OLTs of one server that a user holds a grant on.
select distinct O.ANM2K_OLT_ID from usuarios_olts as UO
join olts as O on (O.ID = UO.ID_OLT)
where UO.ID_USUARIO = :idUsuario and O.ID_SERVIDOR = :idServidor
