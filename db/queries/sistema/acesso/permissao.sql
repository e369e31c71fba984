select PERMISSAO
from permissoes
where ID_USUARIO = :u and ID_OLT = :o and cast(MENU as bigint) = :m
