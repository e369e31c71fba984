-- The record of an OLT's previous collection, replaced by each one.
delete from snmp_coletas where IP_OLT = :ip
