SELECT
  CAST('UNM' AS CHAR(3)) as tipo_servidor,
  CAST(ONU.cneid AS SIGNED) as oltid,
  CAST(ONU.cobjectid AS SIGNED) as onuid,
  CAST(OLT.cobjectname AS CHAR(100)) as olt,
  CAST(ONU.cslotno AS SIGNED) as slot,
  CAST(ONU.cponno AS SIGNED) as pon,
  CAST(ONU.cauthno AS SIGNED) as numero,
  CAST(ONU.contmac AS CHAR) as mac,
  CAST(ONU.cobjectname as CHAR(100)) as nome,
  CAST(ONU.cobjecttype as SIGNED) as idmodelo,
  CAST( CONCAT(ONU.cslotno, '/', ONU.cponno, '/', ONU.cauthno, '/', ONU.contmac) AS CHAR(20)) as login
FROM integratecfgdb.t_ontdevice AS ONU
LEFT OUTER JOIN integratecfgdb.t_nedevice AS OLT ON (OLT.cobjectid = ONU.cneid)
&condicoes
