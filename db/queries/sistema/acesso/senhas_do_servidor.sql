select TL1_SENHA, UNM_SENHA from servidores_anm2k where id = :id
