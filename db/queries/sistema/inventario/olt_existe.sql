select ID from olts where id = :id
