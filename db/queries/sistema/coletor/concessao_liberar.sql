-- A lease given up, so that another collector takes the OLT at its next run.
delete from coletor_concessoes where IP_OLT = :ip and DONO = :dono
