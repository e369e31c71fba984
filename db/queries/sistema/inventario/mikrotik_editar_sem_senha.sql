update Mikrotiks
set nome = :nome, host = :host, porta_api = :porta, login = :login
where id = :id
