insert into Mikrotiks (id, nome, host, porta_api, login, senha)
values (:id, :nome, :host, :porta, :login, :senha)
