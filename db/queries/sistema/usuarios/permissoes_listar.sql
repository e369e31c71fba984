select ID, ID_USUARIO, ID_OLT, MENU, PERMISSAO
from permissoes
where ID_USUARIO = :u and ID_OLT = :o
