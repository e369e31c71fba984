update usuarios_sessoes set ULTIMO_USO = :agora
where GUID = :k
