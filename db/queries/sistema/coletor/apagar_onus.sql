-- The rows of one OLT, replaced by each collection.
delete from onus_snmp_coleta where IP_OLT = :ip
