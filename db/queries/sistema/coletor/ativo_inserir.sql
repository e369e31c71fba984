-- This collector's presence, at its first run.
insert into coletores_ativos (DONO, EXPIRA) values (:dono, :expira)
