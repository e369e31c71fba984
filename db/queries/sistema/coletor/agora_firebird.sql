-- The database's clock (Firebird), by which every collector of the database times its leases:
-- the collectors' own clocks may disagree.
select current_timestamp as AGORA from rdb$database
