-- Built after the rows are in, before the join.
create index snmp_serial on SNMP (serial);
create index alarmes_onuid on Alarmes (onuid);
create index tiposalarmes_codigo on TiposAlarmes (alarmecodigo);
create index tiposplacas_codigo on TiposPlacas (codigo);
