-- Every lease this collector holds, renewed while it lives.
update coletor_concessoes set EXPIRA = :expira where DONO = :dono
