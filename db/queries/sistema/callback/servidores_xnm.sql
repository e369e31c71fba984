select ID from servidores_anm2k order by ID
