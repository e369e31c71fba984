select id, codigo_alarme, TIPO_SERVIDOR, tipo_original, tipo_traduzido, USAR_TIPO_ORIGINAL from alarmes
