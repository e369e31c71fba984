select ocv.*, mk.NOME as NomeMikrotik from olts_configs_vlans as ocv
left OUTER JOIN mikrotiks as mk on (mk.id = ocv.id_mikrotik)
where ocv.ID_OLT in (select ID_OLT from olts_visiveis)
