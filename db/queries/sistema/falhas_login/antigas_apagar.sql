-- one batch of failures too old to weigh on any delay (a long delete would hold its transaction)
delete from login_falhas
where MOMENTO < :antesDe
rows 5000
