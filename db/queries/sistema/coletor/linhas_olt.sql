-- The rows of one OLT as the last collection left them, compared with the new walk so that only
-- what changed is written.
select OID, SERIAL, SV, HVFULL, HV, ONLINE, SINAL from onus_snmp_coleta where IP_OLT = :ip
