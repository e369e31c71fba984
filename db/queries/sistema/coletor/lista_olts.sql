-- Every OLT that at least one user is assigned to, once, with what a walk needs.
select s.ID as idServidor, s.NOME as NomeServidor, o.ANM2K_OLT_IP2, o.ANM2K_OLT_IP2 as IP,
       o.OLT_COMMUNITY as COMMUNITY, o.NOME as NomeOLT, o.ANM2K_OLT_NOME as NOME_REMOTO,
       o.ANM2K_OLT_ID as idOLT
from usuarios_olts uo
left join olts o on o.ID = uo.ID_OLT
left join servidores_anm2k s on s.ID = o.ID_SERVIDOR
group by o.ANM2K_OLT_IP2, s.ID, s.NOME, o.OLT_COMMUNITY, o.NOME, o.ANM2K_OLT_NOME, o.ANM2K_OLT_ID
order by o.NOME, o.ANM2K_OLT_IP2
