SELECT * FROM OLTS where id = :id
