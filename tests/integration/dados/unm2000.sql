-- A small UNM2000: three OLTs (types 119, 220 and one no model is known for), five ONUs, current
-- alarms at several levels (one with a code the dictionary lacks).
CREATE DATABASE IF NOT EXISTS integratecfgdb;
CREATE DATABASE IF NOT EXISTS alarmdb;
CREATE TABLE integratecfgdb.t_nedevice (cobjectid INT PRIMARY KEY, cobjectname VARCHAR(64), cipaddress VARCHAR(46), cobjecttype INT);
INSERT INTO integratecfgdb.t_nedevice VALUES
  (12, 'OLT-Centro', '127.0.0.23', 119), (15, 'OLT-Norte', '127.0.0.24', 220), (18, 'OLT-Sul', '127.0.0.25', 999);
CREATE TABLE integratecfgdb.t_ontdevice (cobjectid INT PRIMARY KEY, cneid INT, cslotno INT, cponno INT, cauthno INT,
  contmac VARCHAR(32), cobjectname VARCHAR(64), cobjecttype INT);
INSERT INTO integratecfgdb.t_ontdevice VALUES
  (1001, 12, 3, 7, 1, 'FHTT00000001', 'Cliente A', 501),
  (1002, 12, 3, 8, 2, 'FHTT00000002', 'Cliente B', 502),
  (1003, 12, 4, 7, 3, 'FHTT00000003', 'Cliente C', 501),
  (1004, 15, 3, 7, 1, 'FHTT00000004', 'Cliente D', 501),
  (1005, 18, 1, 1, 5, 'FHTT''QUOTE', 'Cliente E', 777);
CREATE TABLE alarmdb.t_alarmlogcur (clogid INT PRIMARY KEY, cneid INT, cobjectid INT, contmac VARCHAR(32), calarmcode INT,
  calarmlevel INT, coccurutctime DATETIME);
INSERT INTO alarmdb.t_alarmlogcur VALUES
  (1, 12, 1001, 'FHTT00000001', 2400, 2, '2026-12-01 10:00:00'),
  (2, 12, 1002, 'FHTT00000002', 9999, 0, '2026-12-01 09:00:00'),
  (3, 15, 1004, 'FHTT00000004', 2401, 1, '2026-12-02 08:00:00'),
  (4, 12, 1001, 'FHTT00000001', 2401, 3, '2026-11-30 07:00:00'),
  (5, 18, 1005, 'FHTT''QUOTE', 2400, 2, '2026-12-03 06:00:00');
CREATE TABLE alarmdb.t_alarmstatinfo (cstatid INT PRIMARY KEY, clastlogid INT);
INSERT INTO alarmdb.t_alarmstatinfo VALUES (1, 1), (2, 2), (3, 3), (4, 4), (5, 5);
