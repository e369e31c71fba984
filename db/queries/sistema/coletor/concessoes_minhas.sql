-- The OLTs whose lease this collector holds.
select IP_OLT from coletor_concessoes where DONO = :dono
