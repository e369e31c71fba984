select trim(rf.rdb$field_name) as NOME, f.rdb$field_type as TIPO, f.rdb$character_length as TAMANHO
from rdb$relation_fields rf
join rdb$fields f on f.rdb$field_name = rf.rdb$field_source
where rf.rdb$relation_name = :t
order by rf.rdb$field_position
