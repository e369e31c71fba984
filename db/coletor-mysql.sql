-- Tables the collector uses when [BancoDados] tipo=mysql. It reads the assigned OLTs from the
-- first three, replaces each OLT's rows in onus_snmp_coleta and keeps the record of its last
-- collection in snmp_coletas (columns of the system database). Collectors sharing the database
-- divide the OLTs through coletor_concessoes and coletores_ativos.
CREATE TABLE IF NOT EXISTS servidores_anm2k (
    ID INTEGER NOT NULL PRIMARY KEY,
    NOME VARCHAR(100)
);
CREATE TABLE IF NOT EXISTS olts (
    ID INTEGER NOT NULL PRIMARY KEY,
    NOME VARCHAR(100),
    ID_SERVIDOR INTEGER,
    ANM2K_OLT_ID INTEGER,
    ANM2K_OLT_IP2 VARCHAR(46),
    ANM2K_OLT_NOME VARCHAR(100),
    OLT_COMMUNITY VARCHAR(100)
);
CREATE TABLE IF NOT EXISTS usuarios_olts (
    ID INTEGER NOT NULL PRIMARY KEY,
    ID_USUARIO INTEGER,
    ID_OLT INTEGER
);
CREATE TABLE IF NOT EXISTS onus_snmp_coleta (
    IP_OLT VARCHAR(60),
    OID VARCHAR(60),
    SERIAL VARCHAR(60),
    SV VARCHAR(60),
    HVFULL VARCHAR(60),
    HV VARCHAR(3),
    ONLINE INTEGER,
    SINAL DOUBLE PRECISION,
    INDEX onus_snmp_coleta_ip_oid (IP_OLT, OID)
) CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS snmp_coletas (
    ID INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
    IP_OLT VARCHAR(60),
    DATA DATETIME,
    SERIAL INTEGER,
    ONLINE INTEGER,
    SV INTEGER,
    HV INTEGER,
    SINAL INTEGER,
    TOTAL_ONUS INTEGER,
    TOTAL_ONLINES INTEGER,
    TOTAL_OFFLINES INTEGER,
    INDEX snmp_coletas_ip (IP_OLT)
) CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS coletor_concessoes (
    IP_OLT VARCHAR(60) NOT NULL PRIMARY KEY,
    DONO VARCHAR(200) NOT NULL,
    EXPIRA DATETIME NOT NULL
) CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS coletores_ativos (
    DONO VARCHAR(200) NOT NULL PRIMARY KEY,
    EXPIRA DATETIME NOT NULL
) CHARACTER SET utf8mb4;
