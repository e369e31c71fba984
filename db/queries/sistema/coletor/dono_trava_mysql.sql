-- Who holds the collector's lock of this database (MySQL): the connection and its client address.
select concat(p.ID, ' de ', p.HOST) as DONO
from information_schema.PROCESSLIST p
where p.ID = IS_USED_LOCK(concat('orvalis_coletor_', md5(database())))
