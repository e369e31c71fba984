-- The presences of collectors that ended without saying so (killed, cut off).
delete from coletores_ativos where EXPIRA < :agora
