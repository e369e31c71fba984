-- The one rule of which OLTs a non-administrator sees: those of his user's grants for a session
-- key (:todas = 1), the OLT of its own grant for an API key (:todas = 0). Every statement
-- filtered by grant starts with this as the common table olts_visiveis, so these three come
-- first among its parameters.
select distinct ID_OLT from usuarios_olts
where ID_USUARIO = :usuario and (ID = :concessao or :todas = 1)
