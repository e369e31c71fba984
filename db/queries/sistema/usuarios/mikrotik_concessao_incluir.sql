insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK)
values (:u, :m)
