-- one row of the audit trail (ID from the trigger); rows are never updated
insert into auditoria (DATA, ID_USUARIO, TIPO_CHAVE, IP, METODO, ALVO, ARGUMENTOS, STATUS, RESULTADO, ERRO)
values (:data, :usuario, :tipoChave, :ip, :metodo, :alvo, :argumentos, :status, :resultado, :erro)
