select ID
from olts_configs
where id_olt = :o
