-- One lease renewed, only while it is still this collector's (before its rows are committed).
update coletor_concessoes set EXPIRA = :expira where IP_OLT = :ip and DONO = :dono
