PRINT SUBSTR('ABCDEF', 1, 3); PRINT LOWER(UPPER('a)b')); PRINT '[' || SUBSTR('AB', 2, 1) || ']'; PRINT SUBSTR('AB', 3, 1);
--> BCD
--> a)b
--> []
--> PRINT:ERROR:2022
PRINT CURRENT_USER; PRINT SYSDATE(1) >= 20240101000000; PRINT ENCODE('abc') = 'abc';
--> SUPERVISOR
--> TRUE
--> FALSE
SET @id = SELECT userid FROM dbuser WHERE name = ENCODE(CURRENT_USER); PRINT @id = CURRENT_USER_ID;
--> Variable ID = 1
--> TRUE

PRINT UPPER('a', 'c'); PRINT UPPER(); PRINT TO_CHAR(1,,2); PRINT UPPER(a b); PRINT UPPER(-1); PRINT UPPER(NULL); PRINT UPPER((a));
--> PRINT:ERROR:2027 ~Bad parameter count for UPPER
--> PRINT:ERROR:2027
--> PRINT:ERROR:2020 ~Bad SQL function aegument list.
--> PRINT:ERROR:2020 ~Bad SQL function aegument list.
--> PRINT:ERROR:2020 ~Invalid operator position.
--> PRINT:ERROR:2018
--> PRINT:ERROR:2020 ~Invalid terminator symbol position.

-- Arguments are never run as statements.
PRINT UPPER(INSERT INTO notes VALUES (1, 'x'); COMMIT;); SELECT * FROM notes;
--> PRINT:ERROR:2020
--> 0 row selected.

PRINT TO_DATE('2024-01-15 10:30:59', 'YYYY-MM-DD HH:mm:SS');
--> 20240115103059
PRINT TO_DATE('2024-1-15', 'YYYY-MM-DD'); PRINT TO_DATE('2024X01', 'YYYY-MM'); PRINT TO_DATE('20A4', 'YYYY');
PRINT TO_DATE('20230229', 'YYYYMMDD'); PRINT TO_DATE('2023655370101', 'YYYYMMMMMDDHH');
--> PRINT:ERROR:2006 ~parameters length is not equal
--> PRINT:ERROR:2006 ~Bad date time value: 2024X01 - bad character in position 4
--> PRINT:ERROR:2006 ~Bad date time value: 20A4 character in position 2 not a number.
--> PRINT:ERROR:655
--> PRINT:ERROR:654

-- A date is shaped for its field only when it is the whole value.
INSERT INTO customer (id, name, joined) VALUES (1, TO_CHAR(TO_DATE('20240115', 'YYYYMMDD'), 'YY'), TO_DATE('20240115', 'YYYYMMDD'));
INSERT INTO orders (id, placed) VALUES (1, TO_DATE('20240115 07', 'YYYYMMDD HH'));
SELECT name, joined FROM customer WHERE joined <= SYSDATE; SELECT placed FROM orders;
INSERT INTO notes VALUES (SYSDATE, '');
--> 1 record inserted.
--> 1 record inserted.
--> 24 | 20240115
--> 1 row selected.
--> 20240115070000
--> 1 row selected.
--> INSERT:ERROR:2006

PRINT TO_CHAR('20240105', '"DD:" DD.MM.YYYY'); PRINT TO_CHAR('235959', 'YYYY HH:MI:SS'); PRINT TO_CHAR(0, 'YYYY-MM');
--> DD: 05.01.2024
--> 1900 23:59:59
--> 0-00
PRINT TO_CHAR(1234.567, '[S99G999D99]'); PRINT TO_CHAR(5, '[9,999]'); PRINT TO_CHAR(5, '[9009]'); PRINT TO_CHAR(9.995, '[99.00]');
PRINT TO_CHAR('-5.05', '[999.9]'); PRINT TO_CHAR('-5', '[000]'); PRINT TO_CHAR('-0.001', '[9.9]'); PRINT TO_CHAR('0.5', '[.99]');
PRINT TO_CHAR(99.5, '[99]'); PRINT TO_CHAR('-10', '[99]'); PRINT TO_CHAR('-5', 'S');
--> [+ 1,234.57]
--> [    5]
--> [ 005]
--> [10.00]
--> [ -5.1]
--> [-05]
--> [0.0]
--> [.50]
--> [##]
--> [##]
--> -
PRINT TO_CHAR('abc', '999'); PRINT TO_CHAR('1.2', '9D9.9'); PRINT TO_CHAR(20240105, '"DD');
--> PRINT:ERROR:2033 ~Unsupported data conversion!
--> PRINT:ERROR:2033 ~Multiple decimal point!
--> PRINT:ERROR:2033 ~Bad format string in to_char!
