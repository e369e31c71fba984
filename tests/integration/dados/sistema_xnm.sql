-- The system database's side: the alarm and board-type dictionaries and one SNMP collection.
insert into alarmes (codigo_alarme, tipo_servidor, tipo_original, tipo_traduzido, usar_tipo_original) values (1, 'ANM', 'LOS', 'Perda de sinal', 0);
insert into alarmes (codigo_alarme, tipo_servidor, tipo_original, tipo_traduzido, usar_tipo_original) values (2, 'ANM', 'DYING_GASP', 'Queda de energia', 1);
insert into alarmes (codigo_alarme, tipo_servidor, tipo_original, tipo_traduzido, usar_tipo_original) values (2400, 'UNM', 'ONU_LOS', 'Sem sinal', 0);
insert into alarmes (codigo_alarme, tipo_servidor, tipo_original, tipo_traduzido, usar_tipo_original) values (2401, 'UNM', 'ONU_OFFLINE', 'Desligada', 1);
insert into tipos_placas (codigo, nome, tipo_servidor) values (501, 'HG6245D', 'ANM');
insert into tipos_placas (codigo, nome, tipo_servidor) values (502, 'AN5506-04-F1', 'ANM');
insert into tipos_placas (codigo, nome, tipo_servidor) values (501, 'HG6145F', 'UNM');
insert into tipos_placas (codigo, nome, tipo_servidor) values (502, 'HG6143D', 'UNM');
insert into onus_snmp_coleta (ip_olt, oid, serial, sv, hvfull, hv, online, sinal) values ('127.0.0.27', '1.1', 'FHTT0000A101', 'RP2700', 'WKE2.094.331A01', 'A', 1, -21.5);
insert into onus_snmp_coleta (ip_olt, oid, serial, sv, hvfull, hv, online, sinal) values ('127.0.0.28', '1.2', 'FHTT0000A103', 'RP2600', 'WKE2.094.331B01', 'B', 0, -30.25);
insert into onus_snmp_coleta (ip_olt, oid, serial, sv, hvfull, hv, online, sinal) values ('127.0.0.23', '1.3', 'FHTT00000001', 'RP2800', 'WKE2.200.101A', 'A', 1, -19.0);
