-- one batch of rows older than the days kept (a long delete would hold its transaction for minutes)
delete from auditoria
where DATA < :antesDe
rows 5000
