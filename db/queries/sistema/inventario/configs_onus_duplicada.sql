select ID from olts_configs_onus where MODELO = :MODELO AND ID_OLT = :idOLT
