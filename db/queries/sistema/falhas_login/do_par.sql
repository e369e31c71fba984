-- the latest failures of a login from an address, newest first (milliseconds since 1970, UTC)
select MOMENTO
from login_falhas
where ENDERECO = :endereco and LOGIN = :login
order by MOMENTO desc
fetch first :linhas rows only
