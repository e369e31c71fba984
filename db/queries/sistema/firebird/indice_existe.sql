select count(*) from rdb$indices where rdb$index_name = :n
