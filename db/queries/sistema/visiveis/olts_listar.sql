-- as inventario/olts_listar, the OLTs of the caller's grants only
select ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, ANM2K_MODELO, TELNET_PORTA, TELNET_LOGIN,
       cast('' as varchar(1)) as TELNET_SENHA, cast('' as varchar(1)) as TELNET_SENHA_EN, OLT_COMMUNITY
from olts where ID in (select ID_OLT from olts_visiveis)
