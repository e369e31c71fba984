select * from servidores_anm2k where id = :id
