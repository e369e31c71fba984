select *
from olts
