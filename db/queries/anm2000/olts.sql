select
  systemid,
  systemname,
  ipaddress,
  ename as modelo
from ansystem
left outer join _anrmsdevicetype as tipo on (tipo.aemstype = ansystem.systemtype)
