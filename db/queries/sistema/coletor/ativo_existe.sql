-- Whether this collector's presence has its row (an update that changed nothing does not say:
-- MySQL counts the rows it changed, not the ones it found).
select DONO from coletores_ativos where DONO = :dono
