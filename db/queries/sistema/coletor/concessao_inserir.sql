-- The first lease of an OLT: the primary key refuses a second row when two collectors insert it at once.
insert into coletor_concessoes (IP_OLT, DONO, EXPIRA) values (:ip, :dono, :expira)
