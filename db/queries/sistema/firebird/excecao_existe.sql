select count(*) from rdb$exceptions where rdb$exception_name = :n
