select count(*) from rdb$triggers where rdb$trigger_name = :n
