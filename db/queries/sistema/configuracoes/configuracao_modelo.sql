SELECT *
FROM olts_configs_onus
where ID_OLT = :olt AND MODELO = :modelo
