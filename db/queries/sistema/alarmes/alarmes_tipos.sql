select * from alarmes where 1=1
