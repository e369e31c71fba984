insert into usuarios_olts (id, id_olt, id_usuario)
values (:id, :o, :u)
