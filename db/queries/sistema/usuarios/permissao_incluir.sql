insert into permissoes (ID, ID_USUARIO, ID_OLT, MENU, PERMISSAO)
values (:id, :u, :o, :m, :p)
