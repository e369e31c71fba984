-- This collector's presence removed (a clean stop).
delete from coletores_ativos where DONO = :dono
