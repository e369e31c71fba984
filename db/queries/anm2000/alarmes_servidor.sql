select
  &idAnm2000 as idservidor,
  'ANM' as tipo_servidor,
  system.systemid as idOLT,
  system.systemname as OLT,
  board.boardname as NOME,
  A.begintime,
  A.alarmgrade,
  ALARMINFO,
  A.alarmtype
FROM ancurrentalarm as A
left outer join anonu as ONU ON (ONU.onuid = id)
left outer join anonuinfo as OnuInfo ON (OnuInfo.onuid = id)
left outer join _analarmtype as Tipo ON (Tipo.typeno = A.AlarmType)
left outer join ansystem as SYSTEM on (SYSTEM.SYSTEMNO= ONU.SYSTEMNO)
left outer join anboard as board on (board.boardid = OnuInfo.onuid)
where A.alarmgrade &operador &nivel
order by begintime
