-- a successful login forgets the failures of that login from that address (not the address's own)
delete from login_falhas
where ENDERECO = :endereco and LOGIN = :login
