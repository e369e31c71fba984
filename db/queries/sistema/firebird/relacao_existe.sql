select count(*) from rdb$relations where rdb$relation_name = :n
