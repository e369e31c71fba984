-- the device passwords are never answered (blanked after the read too): read as empty text, so
-- their wide columns are not fetched for every row
select ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, ANM2K_MODELO, TELNET_PORTA, TELNET_LOGIN,
       cast('' as varchar(1)) as TELNET_SENHA, cast('' as varchar(1)) as TELNET_SENHA_EN, OLT_COMMUNITY
from olts
