-- as inventario/olts_impressao, for the listing filtered by grant: olts and usuarios_olts
select o.*, g.*
from (select count(*) as LINHAS_OLTS, sum(mod(rdb$record_version, 1000000007)) as VERSOES_OLTS,
             sum(mod(ID * 2654435761 + mod(rdb$record_version, 1000000007) * 40503, 1000000007)) as MISTURA_OLTS
      from olts) as o
cross join (select count(*) as LINHAS_CONCESSOES, sum(mod(rdb$record_version, 1000000007)) as VERSOES_CONCESSOES,
                   sum(mod(ID * 2654435761 + mod(rdb$record_version, 1000000007) * 40503, 1000000007)) as MISTURA_CONCESSOES
            from usuarios_olts) as g
