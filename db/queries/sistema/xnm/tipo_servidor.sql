select TIPO_SERVIDOR from servidores_anm2k where id = :id
