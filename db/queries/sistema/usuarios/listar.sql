select *
from usuarios
