select first 1 versao from informacoes
