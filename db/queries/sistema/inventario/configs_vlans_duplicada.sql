select ID from olts_configs_vlans where SLOT = :SLOT and PORTA = :PORTA AND ID_OLT = :idOLT
