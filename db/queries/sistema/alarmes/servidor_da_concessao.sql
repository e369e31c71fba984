select o.id_servidor from usuarios_olts as uo
left outer join olts as o on (uo.id_olt = o.id )
where uo.id = :uoID
