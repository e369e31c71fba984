select * from servidores_anm2k
where ID in (select o.ID_SERVIDOR from olts o join olts_visiveis v on v.ID_OLT = o.ID)
