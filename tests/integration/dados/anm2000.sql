-- A small ANM2000 (the tables the statements read): three OLTs, four ONUs, one ONU with two
-- current alarms, one alarm with a code the dictionary lacks, and one historic alarm.
create table ansystem (systemno integer, systemid integer, systemname varchar(64), ipaddress integer, systemtype integer);
insert into ansystem values (1, 12, 'OLT-A', 168430087, 5);
insert into ansystem values (2, 15, 'OLT-B', 168430088, 6);
insert into ansystem values (3, 18, 'OLT-C', 168430089, 77);
create table _anrmsdevicetype (aemstype integer, ename varchar(64));
insert into _anrmsdevicetype values (5, 'AN5516-06');
insert into _anrmsdevicetype values (6, 'AN5516-04');
create table anonuinfo (onuid integer, onuauthno integer);
insert into anonuinfo values (101, 1);
insert into anonuinfo values (102, 2);
insert into anonuinfo values (103, 1);
insert into anonuinfo values (104, 4);
create table anonu (onuid integer, systemno integer, slotno integer, ponno integer, onumac varchar(32));
insert into anonu values (101, 1, 3, 7, 'FHTT0000A101');
insert into anonu values (102, 1, 3, 8, 'FHTT0000A102');
insert into anonu values (103, 2, 3, 7, 'FHTT0000A103');
insert into anonu values (104, 3, 1, 1, 'FHTT''A104');
create table anboard (boardid integer, boardname varchar(64), boardtype integer);
insert into anboard values (101, 'Cliente 1', 501);
insert into anboard values (102, 'Cliente 2', 502);
insert into anboard values (103, 'Cliente 3', 599);
insert into anboard values (104, 'Cliente 4', 501);
create table ancurrentalarm (id integer, alarmtype integer, alarmgrade integer, begintime timestamp, endtime timestamp,
  alarminfo varchar(200), systemid integer);
insert into ancurrentalarm values (101, 1, 60, '2026-12-01 10:00:00', null, 'LOS', 12);
insert into ancurrentalarm values (101, 2, 50, '2026-12-01 09:00:00', null, 'Dying gasp', 12);
insert into ancurrentalarm values (103, 77, 70, '2026-12-02 08:00:00', null, 'Desconhecido', 14);
create table analarmhis (id integer, alarmtype integer, alarmgrade integer, begintime timestamp, endtime timestamp,
  alarminfo varchar(200));
insert into analarmhis values (101, 1, 60, '2026-11-01 10:00:00', '2026-11-01 12:30:00', 'LOS');
create table _analarmtype (typeno integer, typename varchar(64));
insert into _analarmtype values (1, 'LOS');
insert into _analarmtype values (2, 'DYING_GASP');
