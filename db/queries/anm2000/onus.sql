select
  cast('ANM' as varchar(3)) as tipo_servidor,
  cast(SYSTEM.SYSTEMID as bigint) as oltid,
  cast(OnuInfo.onuid as bigint) as onuid,
  cast(SYSTEM.SYSTEMNAME as varchar(100)) as olt,
  cast(ONU.slotno as bigint) as slot,
  cast(ONU.ponno as bigint) as pon,
  cast(OnuInfo.onuauthno as bigint) as numero,
  cast(ONU.onumac as varchar(20)) as mac,
  cast(board.boardname as varchar(100)) as nome,
  cast(board.boardtype as bigint) as idmodelo,
  cast((ONU.slotno || '/' || ONU.ponno || '/' || ONU.onumac) as varchar (20)) as login
from anonuinfo as OnuInfo
left outer join anonu as ONU ON (ONU.onuid = OnuInfo.onuid)
left outer join anboard as board on (board.boardid = OnuInfo.onuid)
left outer join ansystem as SYSTEM on (SYSTEM.SYSTEMNO= ONU.SYSTEMNO)
&condicoes
