-- Who holds an OLT's lease, read right after the statement that takes or renews it, in the same
-- transaction: MySQL counts the rows an update changed, not the ones it found, so a renewal
-- within the same second as the last one says nothing by its count.
select DONO from coletor_concessoes where IP_OLT = :ip
