SELECT CAST(&idxnm AS SIGNED) AS idservidor, ac.cneid AS idolt,
case calarmlevel	when 0 then 70 when 1 then 60 when 2 then 55 when 3 then 50 END AS alarmgrade,
count(*) as total
FROM alarmdb.t_alarmstatinfo ai LEFT outer JOIN alarmdb.t_alarmlogcur ac ON (ai.clastlogid = ac.clogid)
GROUP by cneid, calarmlevel
