-- one failed login: a row for the login and address pair (:login) and one for the address alone (null login)
insert into login_falhas (ENDERECO, LOGIN, MOMENTO) values (:endereco, :login, :momento)
