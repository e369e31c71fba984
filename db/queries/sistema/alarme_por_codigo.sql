select * from alarmes where codigo_alarme = :codigo and tipo_servidor = :TipoServidor
