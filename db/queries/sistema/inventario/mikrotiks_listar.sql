select *
from Mikrotiks
