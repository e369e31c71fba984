select * from alarmes where codigo_alarme = :codigo and tipo_servidor = cast(:TipoServidor as varchar(255))
