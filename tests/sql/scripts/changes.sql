INSERT INTO customer VALUES (1, 'Anna', 'A', 2 * 3); PRINT FOUND || ROWCOUNT || :NEW.name || :NEW.nothing;
INSERT INTO Shop.Customer (name, id, grade) VALUES ('null', 2, '0x42');
INSERT INTO customer VALUES (3, NULL, NULL, 'many');
INSERT INTO customer (id, name, joined) VALUES (4, ',', NULL);
INSERT INTO customer (id, name) VALUES (5, ')');
SELECT * FROM customer;
--> 1 record inserted.
--> TRUE1Anna
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 | Anna | A | 6
--> 2 | null | B | 0
--> 3 |  |  | 0
--> 4 | , |  | 0
--> 5 | ) |  | 0
--> 5 row selected.

-- None of these changes anything.
INSERT INTO customer VALUES (6); INSERT INTO customer (id, name) VALUES (6); INSERT INTO customer (id) 6;
INSERT INTO customer VALUES (6, 'a', 'b', 1; INSERT INTO customer (id) VALUES (6) x; INSERT INTO customer (nope) VALUES (6);
INSERT INTO customer (id) VALUES (1); INSERT INTO nowhere VALUES (1);
INSERT INTO customer (id, name) VALUES (6, 'longer than its twenty characters');
DELETE FROM customer WHER id = 1; DELETE FROM customer WHERE ; UPDATE customer name = 'x'; UPDATE customer SET name 'x';
UPDATE customer SET name = 'x' WHER id = 1; TRUNCATE TABLE customer x; ROLLBACK now;
SELECT id FROM customer WHERE name <> 'x';
--> INSERT:ERROR:2028
--> INSERT:ERROR:2028
--> INSERT:ERROR:2029
--> INSERT:ERROR:2020 ~Missing value for INSERT
--> INSERT:ERROR:2027
--> INSERT:ERROR:2003
--> INSERT:ERROR:10005 ~Error in the row 3.
--> INSERT:ERROR:2002
--> INSERT:ERROR:2040
--> DELETE:ERROR:2027 ~WHER
--> DELETE:ERROR:2023
--> UPDATE:ERROR:2030
--> UPDATE:ERROR:2031
--> UPDATE:ERROR:2020
--> TRUNCATE:ERROR:2027
--> :ERROR:2027
--> 1
--> 2
--> 3
--> 4
--> 5
--> 5 row selected.

-- Values come from the row as it was, and the key itself may change.
UPDATE customer SET id = id + 10, joined = id, name = UPPER(name) || ';', grade = NULL WHERE id <= 2;
UPDATE customer SET id = joined + id * 100, joined = id;
SELECT * FROM customer;
--> 2 record updated.
--> 5 record updated.
--> 1101 | ANNA; |  | 11
--> 1202 | NULL; |  | 12
--> 300 |  |  | 3
--> 400 | , |  | 4
--> 500 | ) |  | 5
--> 5 row selected.

-- A statement that fails half way keeps what it did, until ROLLBACK.
COMMIT; COMMIT;
UPDATE customer SET joined = 0, id = 7 WHERE id BETWEEN 300 AND 500; SELECT id FROM customer WHERE joined = 0;
ROLLBACK; SELECT id FROM customer WHERE joined = 0;
--> Transaction commited.
--> UPDATE:ERROR:10005
--> 7
--> 1 row selected.
--> Transaction aborted.
--> 0 row selected.

DELETE FROM customer WHERE id = 999; PRINT NOTFOUND; DELETE FROM customer WHERE id >= 500; PRINT FOUND || ROWCOUNT;
DELETE FROM customer; PRINT FOUND || ROWCOUNT;
--> 0 record deleted.
--> TRUE
--> 3 record deleted.
--> TRUE3
--> 2 record deleted.
--> FALSE2

-- A compound primary key finds its rows again; a table without one can only be changed as a whole.
FOR @i IN 1..2 LOOP INSERT INTO line VALUES (1, @i, 0); INSERT INTO notes VALUES (@i, 'same'); END LOOP;
UPDATE line SET qty = 9 WHERE pos = 2; DELETE FROM line WHERE qty = 0; SELECT * FROM line;
UPDATE notes SET n = 0 WHERE n = 1; DELETE FROM notes WHERE n = 1;
UPDATE notes SET n = n * 2; SELECT n FROM notes; DELETE FROM notes;
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record updated.
--> 1 record deleted.
--> 1 | 2 | 9
--> 1 row selected.
--> UPDATE:ERROR:10038 ~Cannot modify without primary index!
--> DELETE:ERROR:10038
--> 2 record updated.
--> 2
--> 4
--> 2 row selected.
--> 2 record deleted.

-- These statements commit what came before them.
INSERT INTO notes VALUES (1, 'truncate'); TRUNCATE TABLE line; ROLLBACK;
INSERT INTO notes VALUES (2, 'create'); CREATE ROLE r; ROLLBACK;
INSERT INTO notes VALUES (3, 'grant'); GRANT SELECT TO r;
INSERT INTO notes VALUES (4, 'undone'); ROLLBACK;
SELECT text FROM notes; SELECT * FROM line;
--> 1 record inserted.
--> Table line truncated.
--> 1 record inserted.
--> Role R created succesfuly!
--> 1 record inserted.
--> Role(s) granted.
--> 1 record inserted.
--> Transaction aborted.
--> truncate
--> create
--> grant
--> 3 row selected.
--> 0 row selected.

INSERT INTO gauge VALUES (NULL, 1); FOR g IN SELECT flags FROM gauge LOOP PRINT g.flags = '0x00'; END LOOP;
--> 1 record inserted.
--> TRUE

DESC notes; DESCRIBE nowhere;
--> create table notes(
-->   N  NUMBER(5),
-->   TEXT  VARCHAR2(21));
--> DESCRIBE:ERROR:2002 ~Invalid object name

-- The new row shows each value as its field keeps it. A string of the form S.NEXTVAL takes the sequence's next value.
INSERT INTO orders VALUES (20, -3, 2.50, -0.125); PRINT :NEW.id || '|' || :NEW.customer || '|' || :NEW.total || '|' || :NEW.placed;
INSERT INTO gauge VALUES ('0x41', 7); PRINT :NEW.flags || '|' || :NEW.readings;
CREATE SEQUENCE nums START WITH 30; INSERT INTO line VALUES ('nums.nextval', 3, 12.9); PRINT :NEW.orderid || '|' || :NEW.pos || '|' || :NEW.qty;
INSERT INTO notes (text, n) VALUES ('nums.next', nums.nextval); PRINT :NEW.n || '|' || :NEW.text;
--> 1 record inserted.
--> 20|-3|2.5|-0.125
--> 1 record inserted.
--> A|7
--> NUMS sequence created.
--> 1 record inserted.
--> 30|3|12
--> 1 record inserted.
--> 31|nums.next

-- A number that its field cannot hold is refused where it is written, as a text too long is. What the statement had
-- changed before stays, until ROLLBACK.
INSERT INTO line VALUES (2, 32768, 0); INSERT INTO line (qty, orderid, pos) VALUES (0, 2, -32768 - 1);
INSERT INTO line VALUES (2, 1, 2147483648);
INSERT INTO line VALUES (2, -32768, -2147483648); INSERT INTO line VALUES (2, 32767, 0);
UPDATE line SET qty = 1, pos = pos + 1 WHERE orderid = 2; SELECT * FROM line WHERE orderid = 2; ROLLBACK;
--> INSERT:ERROR:2004 ~row 1., column 29.
--> INSERT:ERROR:2004 ~row 1., column 91.
--> INSERT:ERROR:2004 ~row 2., column 32.
--> 1 record inserted.
--> 1 record inserted.
--> UPDATE:ERROR:2004 ~row 4., column 35.
--> 2 | -32767 | 1
--> 2 | 32767 | 0
--> 2 row selected.
--> Transaction aborted.
