delete
from permissoes
where ID_USUARIO = :u and ID_OLT = :o
