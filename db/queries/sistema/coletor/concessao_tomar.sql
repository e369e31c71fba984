-- Takes an OLT's lease, or renews this collector's own, in one statement: it changes the row only
-- when the lease is this collector's or has expired, so of two collectors trying at once one
-- gets it (1 row) and the other none.
update coletor_concessoes set DONO = :dono, EXPIRA = :expira
where IP_OLT = :ip and (DONO = :mesmo_dono or EXPIRA < :agora)
