-- The other collectors of this database that come before this one (Firebird): attachments that
-- carry the collector's mark with a lower attachment id. A user sees only his own attachments
-- here, so every collector of one database logs in as the same user.
select v.MON$VARIABLE_VALUE as MARCA
from MON$CONTEXT_VARIABLES v
join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = v.MON$ATTACHMENT_ID
where v.MON$VARIABLE_NAME = 'ORVALIS_COLETOR' and v.MON$ATTACHMENT_ID < current_connection
order by v.MON$ATTACHMENT_ID
