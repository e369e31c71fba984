select count(*) as t from informacoes
