-- The database's clock (MySQL), by which every collector of the database times its leases: the
-- collectors' own clocks may disagree.
select now() as AGORA
