-- The collectors alive (presence not expired), this one included.
select count(*) as N from coletores_ativos where EXPIRA >= :agora
