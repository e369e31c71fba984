select
  cast(system.systemid as bigint) as idOLT,
  cast(OnuInfo.onuid as bigint) as onuid,
  cast(A.alarmtype as bigint) as alarmecodigo
FROM ancurrentalarm as A
left outer join anonu as ONU ON (ONU.onuid = id)
left outer join anonuinfo as OnuInfo ON (OnuInfo.onuid = id)
left outer join ansystem as SYSTEM on (SYSTEM.SYSTEMNO= ONU.SYSTEMNO)
