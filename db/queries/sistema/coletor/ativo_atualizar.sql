-- This collector's presence renewed: the collectors alive divide the OLTs between them.
update coletores_ativos set EXPIRA = :expira where DONO = :dono
