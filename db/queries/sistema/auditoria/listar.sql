-- one page of the audit trail, newest first; :todosUsuarios / :todosMetodos = 1 drop that filter
select ID, DATA, ID_USUARIO, TIPO_CHAVE, IP, METODO, ALVO, ARGUMENTOS, STATUS, RESULTADO, ERRO
from auditoria
where DATA >= :de and DATA <= :ate
and (:todosUsuarios = 1 or ID_USUARIO = :usuario)
and (:todosMetodos = 1 or METODO = :metodo)
order by DATA desc, ID desc
offset :pular rows fetch next :linhas rows only
