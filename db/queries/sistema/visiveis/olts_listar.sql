select * from olts where ID in (select ID_OLT from olts_visiveis)
