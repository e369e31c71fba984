update Mikrotiks
set nome = :nome, host = :host, porta_api = :porta, login = :login, senha = :senha
where id = :id
