-- When an OLT was collected and what came of it: its one record, kept up to date by each collection.
update snmp_coletas set DATA = :data, TOTAL_ONUS = :total, TOTAL_ONLINES = :onlines, TOTAL_OFFLINES = :offlines
where IP_OLT = :ip
