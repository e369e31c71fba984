-- The first collection of an OLT (its ID from the table's own sequence or counter).
insert into snmp_coletas (IP_OLT, DATA, TOTAL_ONUS, TOTAL_ONLINES, TOTAL_OFFLINES)
values (:ip, :data, :total, :onlines, :offlines)
