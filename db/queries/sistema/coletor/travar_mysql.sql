-- The collector's lock of this database (MySQL), named after the database (the names are
-- server-wide): 1 when this connection holds it or takes it now, 0 when another one holds it.
-- It is released when the connection closes, however it ends.
select coalesce(IS_USED_LOCK(t.NOME) = CONNECTION_ID(), GET_LOCK(t.NOME, 0)) as OBTIDA
from (select concat('orvalis_coletor_', md5(database())) as NOME) t
