select codigo, nome from tipos_placas
where tipo_servidor = :TipoServidor
