select codigo_alarme, tipo_original, tipo_traduzido FROM alarmes where tipo_servidor = :TipoServidor
