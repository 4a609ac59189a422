INSERT INTO customer VALUES (1, 'pear', 'A', 0); INSERT INTO customer VALUES (2, 'Apple', 'A', 0);
INSERT INTO customer VALUES (3, 'a_b', 'A', 0); INSERT INTO customer VALUES (4, 'apple', 'A', 0);
INSERT INTO customer VALUES (5, 'aBc', 'A', 0);
INSERT INTO notes VALUES (1, 'pear'); INSERT INTO notes VALUES (2, 'Apple'); INSERT INTO notes VALUES (3, 'a_b');
INSERT INTO notes VALUES (4, 'apple'); INSERT INTO notes VALUES (5, 'aBc');
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.

-- Texts sort without regard to case, a capital counting as its small letter, so '_' comes before the letters in every
-- locale; equal texts keep the order in which they came, and a descending sort is the exact reverse.
ALTER SESSION SET NLS_TERRITORY = C;
SELECT id FROM customer ORDER BY name; SELECT n FROM notes ORDER BY text DESC;
--> Session altered: NLS_TERRITORY set from C to C.
--> 3
--> 5
--> 2
--> 4
--> 1
--> 5 row selected.
--> 1
--> 4
--> 2
--> 5
--> 3
--> 5 row selected.

ALTER SESSION SET NLS_TERRITORY = Hungarian;
SELECT id FROM customer ORDER BY name; SELECT n FROM notes ORDER BY text DESC;
--> Session altered: NLS_TERRITORY set from Hungarian_Hungary.1250 to Hungarian.
--> 3
--> 5
--> 2
--> 4
--> 1
--> 5 row selected.
--> 1
--> 4
--> 2
--> 5
--> 3
--> 5 row selected.

ALTER SESSION SET NLS_TERRITORY = ENU;
SELECT id FROM customer ORDER BY name; SELECT n FROM notes ORDER BY text DESC;
--> Session altered: NLS_TERRITORY set from English_United States.1250 to ENU.
--> 3
--> 5
--> 2
--> 4
--> 1
--> 5 row selected.
--> 1
--> 4
--> 2
--> 5
--> 3
--> 5 row selected.

ALTER SESSION SET NLS_TERRITORY = ENG;
SELECT id FROM customer ORDER BY name; SELECT n FROM notes ORDER BY text DESC;
--> Session altered: NLS_TERRITORY set from English_United Kingdom.1250 to ENG.
--> 3
--> 5
--> 2
--> 4
--> 1
--> 5 row selected.
--> 1
--> 4
--> 2
--> 5
--> 3
--> 5 row selected.

-- A condition compares by the database's character table, as the keys do, and ORDER BY by the locale. This database
-- has no character table, so its conditions go by the character codes.
ALTER SESSION SET NLS_TERRITORY = C;
SELECT id FROM customer WHERE name >= 'a' ORDER BY name; SELECT n FROM notes WHERE text <= 'a_b' ORDER BY text;
--> Session altered: NLS_TERRITORY set from C to C.
--> 3
--> 5
--> 4
--> 1
--> 4 row selected.
--> 3
--> 5
--> 2
--> 3 row selected.
