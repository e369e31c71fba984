-- An ONU the OLT no longer lists.
delete from onus_snmp_coleta where IP_OLT = :ip and OID = :oid
