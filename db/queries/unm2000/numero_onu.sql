SELECT cauthno AS numero FROM integratecfgdb.t_ontdevice WHERE contmac = :serial
