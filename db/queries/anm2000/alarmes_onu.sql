select
  cast('ANM' as char(3)) as tipo_servidor,
  A.begintime as dtInicio,
  A.endtime as dtFim,
  A.alarmgrade as nivel,
  A.alarmtype as codigo
FROM !tabela as A
left outer join anonu as ONU ON (ONU.onuid = id)
left outer join anonuinfo as OnuInfo ON (OnuInfo.onuid = id)
where ONU.onumac = :serial
order by begintime
