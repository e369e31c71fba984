-- The in-memory tables the ONU list joins: the management system's ONUs and current alarms,
-- the alarm and board-type dictionaries and the collected SNMP state.
create table Onus (tipo_servidor varchar(3), oltid bigint, onuid bigint, olt varchar(100), slot bigint, pon bigint,
                   numero bigint, mac varchar(20), nome varchar(100), idmodelo bigint, login varchar(20));
create table Alarmes (idOLT bigint, onuid bigint, alarmecodigo bigint);
create table TiposAlarmes (alarmecodigo bigint, alarmenome varchar(200));
create table TiposPlacas (codigo bigint, nome varchar(60));
create table SNMP (ip_olt varchar(60), oid varchar(60), serial varchar(60), sv varchar(60), hvfull varchar(60), hv varchar(3),
                   online integer, sinal double precision);
