select ID_OLT from olts_visiveis where ID_OLT = :idOLT
