-- Marks this attachment as the collector's (Firebird): the value names the collector (host:pid)
-- and lives as long as the attachment, however it ends.
select rdb$set_context('USER_SESSION', 'ORVALIS_COLETOR', :marca) as MARCADO from rdb$database
