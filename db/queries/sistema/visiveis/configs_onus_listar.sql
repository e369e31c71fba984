select * from olts_configs_onus where ID_OLT in (select ID_OLT from olts_visiveis)
