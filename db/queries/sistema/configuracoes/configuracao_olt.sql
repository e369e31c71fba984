SELECT *
FROM olts_configs
where ID_OLT = :olt
