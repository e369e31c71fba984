insert into informacoes (versao) values (0)
