insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, SV, HVFULL, HV, ONLINE, SINAL)
values (:ip, :oid, :serial, :sv, :hvfull, :hv, :online, :sinal)
