-- one batch of expired session keys (a long delete would hold its transaction for minutes)
delete from usuarios_sessoes
where DATA is null
or DATA < :criadaAntes
or coalesce(ULTIMO_USO, DATA) < :usadaAntes
rows 5000
