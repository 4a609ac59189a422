INSERT INTO customer VALUES (1, 'name', 'A', 5); INSERT INTO customer VALUES (2, 'Bea', 'B', 2);
INSERT INTO customer VALUES (3, 'Abel', 'A', 1); INSERT INTO customer VALUES (4, NULL, 'C', 4);
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.

-- Every condition counts, each with its own operator, and none is left over for the next statement.
SELECT id FROM customer WHERE id >= 2 AND id <= 4 AND grade <> 'B' AND joined BETWEEN 0 AND 3;
SELECT id FROM customer WHERE 2 >= id AND 1 + 1 <= ID;
SELECT id FROM customer WHERE id = joined ORDER BY id DESC;
SELECT id FROM customer WHERE 2 BETWEEN joined AND id ORDER BY customer.id;
--> 3
--> 1 row selected.
--> 2
--> 1 row selected.
--> 4
--> 2
--> 2 row selected.
--> 2
--> 3
--> 2 row selected.

SELECT id FROM customer WHERE name = 'name'; SELECT id FROM customer WHERE name = Bea;
SELECT id FROM customer WHERE name = NULL; SELECT id FROM customer WHERE grade = '0x43';
SET @x = 3; SELECT id FROM customer WHERE id = (@x - 1) * 2 - @x;
--> 1
--> 1 row selected.
--> 2
--> 1 row selected.
--> 4
--> 1 row selected.
--> 4
--> 1 row selected.
--> Variable X = 3
--> 1
--> 1 row selected.

-- Only LIKE knows wildcards, and without one it is a lower bound.
SELECT name FROM customer WHERE name LIKE '_be%'; SELECT name FROM customer WHERE name LIKE 'Bz';
SELECT name FROM customer WHERE name >= 'm%';
--> Abel
--> 1 row selected.
--> name
--> 1 row selected.
--> name
--> 1 row selected.

-- What the dialect cannot say is refused, never read as something else.
DELETE FROM customer WHERE id = 1 OR id = 2; DELETE FROM customer WHERE id = 1 ALSO id = 2;
DELETE FROM customer WHERE id = 1 + joined; DELETE FROM customer WHERE id = joined + 1;
DELETE FROM customer WHERE name = UPPER(name); DELETE FROM customer WHERE nope = 1;
DELETE FROM customer WHERE id BETWEEN 1; DELETE FROM customer WHERE id BETWEEN 1 AND;
DELETE FROM customer WHERE id < 3; DELETE FROM customer WHERE id = 1 AND; DELETE FROM customer WHERE id;
DELETE FROM customer WHERE id IN (1); DELETE FROM customer WHERE orders.id = 1; DELETE FROM customer WHERE id = orders.id;
SELECT name FROM customer, orders WHERE orders.customer = customer.id AND total = id;
SELECT id FROM customer ORDER BY name UP; ORDER BY id;
SELECT name AS who FROM customer ORDER BY who;
--> DELETE:ERROR:2021 ~OR
--> DELETE:ERROR:2021 ~ALSO
--> DELETE:ERROR:2021
--> DELETE:ERROR:2021
--> DELETE:ERROR:2021
--> DELETE:ERROR:2021
--> DELETE:ERROR:2021 ~Missing AND keyword!
--> DELETE:ERROR:2021 ~Missing second value after the AND keyword!
--> DELETE:ERROR:2020 ~Missing operandus for operation!
--> DELETE:ERROR:2020
--> DELETE:ERROR:2020
--> DELETE:ERROR:2024
--> DELETE:ERROR:2002
--> DELETE:ERROR:2002
--> SELECT:ERROR:2043
--> SELECT:ERROR:2020 ~ASCENDING, DESCENDING
--> :ERROR:2011
-->
--> Abel
--> Bea
--> name
--> 4 row selected.

SET @v = SELECT name AS n FROM customer WHERE id = 2; SET @v = SELECT id FROM customer WHERE id = 9;
SET @v = SELECT id FROM customer; SET @v = SELECT id, name FROM customer WHERE id = 2;
--> Variable V = Bea
--> Variable V =
--> SET VARIABLE:ERROR:2031
--> SET VARIABLE:ERROR:2028

-- The two keywords make one statement of these four, which must still not share their conditions.
SET @begin = 0; DELETE FROM customer WHERE id = 1; DELETE FROM customer WHERE id = 2; SET @end = ROWCOUNT;
--> Variable END = 1
