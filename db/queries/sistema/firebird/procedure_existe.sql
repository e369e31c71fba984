select count(*) from rdb$procedures where rdb$procedure_name = :n
