update onus_snmp_coleta set SERIAL = :serial, SV = :sv, HVFULL = :hvfull, HV = :hv, ONLINE = :online, SINAL = :sinal
where IP_OLT = :ip and OID = :oid
