-- Who holds an OLT's lease now (after a failed attempt to take it).
select DONO from coletor_concessoes where IP_OLT = :ip
