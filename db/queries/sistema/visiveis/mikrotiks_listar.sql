-- the routers of the VLAN plans of the visible OLTs and those of the user's router grants
select * from mikrotiks
where ID in (select ID_MIKROTIK from olts_configs_vlans where ID_OLT in (select ID_OLT from olts_visiveis))
   or ID in (select ID_MIKROTIK from usuarios_mikrotiks where ID_USUARIO = :usuarioMikrotik)
