FOR @i IN 2..0 LOOP PRINT @i; END LOOP; PRINT 'then ' || @i;
FOR @i IN 2147483646..2147483647 LOOP PRINT @i; END LOOP;
--> 2
--> 1
--> 0
--> then -1
--> 2147483646
--> 2147483647
FOR @i IN -1..3 LOOP PRINT 1; END LOOP; FOR @i IN 1..3x LOOP PRINT 1; END LOOP; FOR @i IN 1..9999999999 LOOP PRINT 1; END LOOP;
FOR i IN 1..3 LOOP PRINT 1; END LOOP; FOR @i 1..3 LOOP PRINT 1; END LOOP; FOR @i IN 1..3 LOOP PRINT 1; END;
--> :ERROR:2020 ~Invalid loop parameter
--> :ERROR:2020 ~Invalid loop parameter
--> :ERROR:2020 ~Invalid loop parameter
--> :ERROR:2020 ~Invalid cycle variable!
--> :ERROR:2020 ~: IN
--> :ERROR:2020 ~END LOOP

-- Each ELSE belongs to its own IF.
FOR @i IN 1..3 LOOP
  IF @i <= 2 THEN
    FOR @j IN 1..1 LOOP IF @i = 1 THEN PRINT 'ELSE'; ELSE BEGIN PRINT 'END'; END END IF; END LOOP;
    IF FALSE THEN PRINT 'never'; END IF;
  ELSE
    BEGIN PRINT 'three'; END;
    PRINT 'after the block';
  END IF;
END LOOP;
--> ELSE
--> END
--> three
--> after the block

-- A block that is wrong runs nothing; a statement that fails inside one stops nothing.
BEGIN PRINT 'never'; IF TRUE THEN PRINT 1; ELSIF TRUE THEN PRINT 2; END IF; END;
IF TRUE THEN PRINT 'never'; END IF x; IF TRUE PRINT 'never'; END IF; BEGIN PRINT 'never'; END x;
BEGIN PRINT 1 / 0; PRINT 'goes on' END;
--> :ERROR:2027 ~ELSIF
--> :ERROR:2027
--> :ERROR:2020 ~Missing THEN after the IF keyword!
--> :ERROR:2020 ~BEGIN ... END;
--> PRINT:ERROR:2022
--> goes on

-- A loop walks the rows that its query found, whatever its body does to the table.
INSERT INTO customer (id, name) VALUES (1, 'c.id'); INSERT INTO customer (id, name) VALUES (2, 'Bea');
FOR c IN SELECT id, name AS who FROM customer ORDER BY id DESC LOOP
  INSERT INTO customer (id, name) VALUES (c.id + 10, UPPER(c.who));
  FOR customer IN SELECT name FROM customer WHERE id = c.id + 10 LOOP PRINT 'c.who ' || c.who || ' ' || customer.name; END LOOP;
END LOOP;
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> c.who Bea BEA
--> 1 record inserted.
--> c.who c.id C.ID
FOR r IN SELECT * FROM notes LOOP PRINT 'never'; END LOOP; FOR r IN SELECT * FROM nowhere LOOP PRINT 'never'; END LOOP;
--> SELECT:ERROR:2002
--> :ERROR:2002
