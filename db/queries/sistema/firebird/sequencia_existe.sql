select count(*) from rdb$generators where rdb$generator_name = :n
