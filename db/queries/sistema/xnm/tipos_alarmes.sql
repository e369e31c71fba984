select
  codigo_alarme as alarmecodigo,
  CASE usar_tipo_original
    WHEN 0 THEN tipo_traduzido
    WHEN 1 THEN tipo_original
  END as alarmenome
from alarmes
where tipo_servidor = :TipoServidor
