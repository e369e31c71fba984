-- the management-system ids of the visible OLTs of one server
select distinct O.ANM2K_OLT_ID from olts as O
where O.ID_SERVIDOR = :idServidor and O.ID in (select ID_OLT from olts_visiveis)
