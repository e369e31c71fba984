SELECT cast(&idxnm as int) as idservidor, systemid as idolt, alarmgrade, count(alarmgrade) as total
FROM ancurrentalarm group by systemid, alarmgrade
