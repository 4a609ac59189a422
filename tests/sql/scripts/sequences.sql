CREATE SEQUENCE plain; CREATE SEQUENCE odd CACHE 20 CYCLE MAXVALUE 99 START WITH 11 MINVALUE 1 INCREMENT_BY 2;
SELECT * FROM sequencies WHERE seq_name = 'PLAIN'; SELECT * FROM sequencies WHERE seq_name = 'ODD';
--> PLAIN sequence created.
--> ODD sequence created.
--> PLAIN | 0 | 0 | 1 | 1 | 0 | 0
--> 1 row selected.
--> ODD | 1 | 99 | 11 | 2 | 20 | 1
--> 1 row selected.
PRINT odd.NEXTVAL; PRINT 'ODD.nextval'; PRINT odd.next;
ALTER SEQUENCE odd NOMINVALUE NOMAXVALUE NOCYCLE NOCACHE START WITH 500; PRINT odd.nextval;
DROP SEQUENCE odd; PRINT odd.nextval;
--> 11
--> 13
--> odd.next
--> ODD sequence altered.
--> 500
--> ODD sequence dropped.
--> PRINT:ERROR:10002

CREATE SEQUENCE plain; CREATE SEQUENCE s START 5; CREATE SEQUENCE s MINVALUE 10; CREATE SEQUENCE s FOO; CREATE SEQUENCE;
ALTER SEQUENCE s; ALTER SEQUENCE s CYCLE; DROP SEQUENCE s; DROP SEQUENCE plain x; PRINT plain.nextval;
--> CREATE SEQUENCE:ERROR:10005 ~Sequence creation failed: plain
--> CREATE SEQUENCE:ERROR:2020 ~Missing WITH keyword after the START
--> CREATE SEQUENCE:ERROR:2022 ~MAXVALUE is less than the MINVALUE!
--> CREATE SEQUENCE:ERROR:2027 ~FOO
--> CREATE SEQUENCE:ERROR:2020
--> S sequence not found.
--> ALTER SEQUENCE:ERROR:2027 ~S sequence not found.
--> S sequence not found.
--> DROP SEQUENCE:ERROR:2027
--> 1
