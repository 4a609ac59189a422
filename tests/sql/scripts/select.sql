BEGIN
  INSERT INTO customer VALUES (1, 'Anna', 'A', 2); INSERT INTO customer VALUES (2, 'bela', 'B', 1);
  INSERT INTO orders VALUES (10, 1, 5, 0); INSERT INTO orders VALUES (11, 1, 7, 0);
  INSERT INTO line VALUES (10, 1, 3); INSERT INTO line VALUES (10, 2, 4);
END;
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.

-- Commas are optional, an alias can be sorted by, and "*" is the main table's fields.
SELECT id name AS who, name FROM customer ORDER BY who DESC;
SELECT * FROM orders customer WHERE customer.id = orders.customer AND total = 7;
--> 2 | bela | bela
--> 1 | Anna | Anna
--> 2 row selected.
--> 11 | 1 | 7 | 0
--> 1 row selected.

-- ON keeps the rows without a match, at every level, and ROWCOUNT counts what was joined.
SELECT name, orders.id, qty FROM customer RIGHT JOIN orders RIGHT JOIN line
  ON orders.customer = customer.id AND line.orderid = orders.id AND pos = 2;
PRINT ROWCOUNT;
--> Anna | 10 | 4
--> Anna | 11 | 0
--> bela | 0 | 0
--> 3 row selected.
--> 3

-- A table whose fields are all selected in their order still takes aliases, the main one and a joined one alike.
SELECT id, name AS who, grade, joined FROM customer ORDER BY who DESC;
SELECT name, orders.id, orders.customer, total AS sum, placed FROM customer RIGHT JOIN orders
  ON orders.customer = customer.id;
--> 2 | bela | B | 1
--> 1 | Anna | A | 2
--> 2 row selected.
--> Anna | 10 | 1 | 5 | 0
--> Anna | 11 | 1 | 7 | 0
--> bela | 0 | 0 | 0 | 0
--> 3 row selected.

-- A qualified name is never an alias, and a compound key is no column.
SELECT id AS name, joined AS id FROM customer ORDER BY customer.id DESC;
SELECT joined AS id FROM customer ORDER BY customer.id; SELECT place FROM line;
--> 2 | 1
--> 1 | 2
--> 2 row selected.
--> SELECT:ERROR:2043
--> SELECT:ERROR:2003

SELECT maxconnections, MAXCONNECTIONS regowlpages FROM system;
--> 32 | 32 | 32
--> 1 row selected.

SELECT id; SELECT id FROM; SELECT id AS FROM customer; SELECT id AS, name FROM customer;
SELECT name FROM customer RIGHT orders ON orders.customer = customer.id;
SELECT name FROM customer, orders; SELECT total FROM customer; SELECT orders.total FROM customer;
SELECT id AS name, name FROM customer; SELECT id FROM system ORDER BY id;
--> SELECT:ERROR:2020 ~There are not any FROM keyword!
--> SELECT:ERROR:2025
--> SELECT:ERROR:2020 ~Missing alias after the AS keyword!
--> SELECT:ERROR:2020 ~Missing alias after the AS keyword!
--> SELECT:ERROR:2020 ~JOIN kaeyword not found
--> SELECT:ERROR:2023
--> SELECT:ERROR:2003
--> SELECT:ERROR:2002
--> SELECT:ERROR:2015
--> SELECT:ERROR:2002

-- A join is one tree of equalities: no second root, no circle, no other operator.
SELECT name FROM customer, orders, line WHERE orders.customer = customer.id;
SELECT name FROM customer, orders WHERE orders.customer = customer.id AND customer.id = orders.customer;
SELECT name FROM customer, orders, line WHERE orders.id = line.orderid AND line.qty = orders.total;
SELECT name FROM customer, orders WHERE orders.customer >= customer.id;
--> SELECT:ERROR:2025
--> SELECT:ERROR:2025
--> SELECT:ERROR:2025
--> SELECT:ERROR:2024
