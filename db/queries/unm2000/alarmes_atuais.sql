-- One row per ONU serial. Each column is an aggregate so the statement also runs where
-- ONLY_FULL_GROUP_BY is on (MySQL 5.7 and later).
SELECT
  CAST(MIN(cneid) AS SIGNED) AS idOLT,
  CAST(MIN(cobjectid) AS SIGNED) as onuid,
  CAST(MIN(calarmcode) AS SIGNED) AS alarmecodigo
FROM alarmdb.t_alarmlogcur
GROUP BY contmac
