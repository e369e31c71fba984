select count(*) from usuarios where login = :login
