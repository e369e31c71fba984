select
  cast('UNM' AS char(3)) as tipo_servidor,
  a.coccurutctime AS dtInicio,
  CAST(NULL AS DATETIME) AS dtFim,
  CASE a.calarmlevel
    when 0 then 70
    when 1 then 60
    when 2 then 55
    when 3 then 50
  END AS nivel,
  a.calarmcode as codigo
FROM alarmdb.t_alarmlogcur a
WHERE a.contmac = :serial
ORDER BY a.coccurutctime
