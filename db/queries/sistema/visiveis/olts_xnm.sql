-- the visible OLTs as the alarm totals name them: their management server and the management
-- system's id of the OLT
select distinct O.ID_SERVIDOR, O.ANM2K_OLT_ID from olts as O
where O.ID in (select ID_OLT from olts_visiveis)
