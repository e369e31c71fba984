SELECT OLT.cobjectid as systemid, OLT.cobjectname AS systemname, INET_ATON(OLT.cipaddress) as ipaddress,
CASE OLT.cobjecttype
  WHEN 113 THEN 'AN5116-06B'
  WHEN 119 THEN 'AN5516-06'
  WHEN 220 THEN 'AN5516-04'
END AS Modelo
FROM integratecfgdb.t_nedevice OLT
