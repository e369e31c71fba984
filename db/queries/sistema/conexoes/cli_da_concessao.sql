SELECT o.* FROM usuarios_olts uo
LEFT OUTER JOIN olts o ON (o.ID = uo.ID_OLT)
where uo.id = :id
