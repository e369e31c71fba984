-- The collector's rows of every OLT (by its address), with the OLT they belong to and the time of
-- that OLT's last collection (none when the collector has not recorded one yet).
select o.ID as ID_OLT, o.NOME as OLT, o.ID_SERVIDOR, c.IP_OLT, c.OID, c.SERIAL, c.ONLINE, c.SINAL, k.DATA as DATA_COLETA
from olts o
join onus_snmp_coleta c on c.IP_OLT = o.ANM2K_OLT_IP2
left join (select IP_OLT, max(DATA) as DATA from snmp_coletas group by IP_OLT) k on k.IP_OLT = o.ANM2K_OLT_IP2
order by o.NOME, o.ID, c.SERIAL
