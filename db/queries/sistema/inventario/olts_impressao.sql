-- the fingerprint of olts for a kept listing (common/consultas_guardadas.hpp): it changes
-- whenever a row is added, changed (a new record version) or removed. Integer arithmetic only,
-- each term below 2^63 for any id, transaction number and table size: a text hash or the
-- table's sequence would cost the engine more than reading the rows
select count(*) as LINHAS, sum(mod(rdb$record_version, 1000000007)) as VERSOES,
       sum(mod(ID * 2654435761 + mod(rdb$record_version, 1000000007) * 40503, 1000000007)) as MISTURA
from olts
