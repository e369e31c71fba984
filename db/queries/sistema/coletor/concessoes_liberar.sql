-- Every lease of this collector given up (a clean stop): the others take its OLTs at once.
delete from coletor_concessoes where DONO = :dono
