insert into usuarios_sessoes (USUARIO_ID, USUARIO_LOGIN, GUID, IP, DATA)
values (:ID, :LOGIN, :GUID, :IP, :DATA)
