select
  &idAnm2000 as idservidor,
  'UNM' AS tipo_servidor,
  ac.cneid as idolt,
  OLT.cobjectname as olt,
  ONU.cobjectname AS nome,
  ac.coccurutctime AS begintime,
  case calarmlevel
    when 0 then 70
    when 1 then 60
    when 2 then 55
    when 3 then 50
  END AS alarmgrade,
  '' AS alarminfo,
  ac.calarmcode as alarmtype
from alarmdb.t_alarmstatinfo AS ai
LEFT outer JOIN alarmdb.t_alarmlogcur ac ON (ai.clastlogid = ac.clogid)
LEFT OUTER JOIN integratecfgdb.t_nedevice OLT ON (OLT.cobjectid = ac.cneid)
LEFT OUTER JOIN integratecfgdb.t_ontdevice ONU ON (ONU.cobjectid = ac.cobjectid)
where calarmlevel &operador &nivel
order by ac.coccurutctime
