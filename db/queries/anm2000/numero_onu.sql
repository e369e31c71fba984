select OnuInfo.onuauthno as numero from anonuinfo as OnuInfo
left outer join anonu as ONU ON (ONU.onuid = OnuInfo.onuid)
where ONU.onumac = :serial
