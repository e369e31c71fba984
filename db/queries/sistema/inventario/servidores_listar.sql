select *
from servidores_anm2k
