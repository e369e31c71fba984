-- Every row of one OLT: used when its rows hold one ONU twice (written by an older version), so
-- that the new walk replaces them whole.
delete from onus_snmp_coleta where IP_OLT = :ip
