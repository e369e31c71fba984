select onus.*, tp.nome as modelo, snmp.sv, snmp.hv, snmp.hvfull, snmp.online, snmp.sinal, t.alarmecodigo as alarmecodigo, t.alarmenome as alarmenome from onus
left outer join snmp on (snmp.serial = onus.mac)
left outer join alarmes as A on (A.onuid = onus.onuid)
left outer join TiposAlarmes as T on (t.alarmecodigo = a.alarmecodigo)
left outer join TiposPlacas as tp on (tp.codigo = onus.idmodelo)
