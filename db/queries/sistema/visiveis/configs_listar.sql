select * from olts_configs where ID_OLT in (select ID_OLT from olts_visiveis)
