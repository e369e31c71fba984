delete from mikrotiks where id = :id
