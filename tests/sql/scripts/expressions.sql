-- Priorities, grouping from the left, and the sign.
PRINT 1 + 2 * 3; PRINT (1 + 2) * 3; PRINT 10 - 2 - 3; PRINT 24 / 4 / 2; PRINT - 3 + 5; PRINT 2 - -3; PRINT - - 4;
--> 7
--> 9
--> 5
--> 3
--> 2
--> 5
--> 4
PRINT 7 / 2; PRINT 7.9 % 2; PRINT 20240115103059 % 100; PRINT 0 * -1; PRINT 1 / 100000; PRINT 'a' || -1;
--> 3.5
--> 1
--> 59
--> 0
--> 0.00001
--> a-1
PRINT 1 / 0; PRINT 1 % 0.5; PRINT 'X' + 1; PRINT - 'X'; PRINT '' + 1;
--> PRINT:ERROR:2022
--> PRINT:ERROR:2022
--> PRINT:ERROR:2022 ~Can not add not a number!
--> PRINT:ERROR:2022 ~Can not negate not a number!
--> PRINT:ERROR:2022

-- Numbers compare as numbers, the rest as text. Two hex digits are a byte only beside a single character.
PRINT 1 = 1.0; PRINT 9 < 10; PRINT '9x' < '10x'; PRINT 'A' = '41'; PRINT '0x41' = 'A'; PRINT 7 = 37; PRINT '4A' = '4a';
--> TRUE
--> TRUE
--> FALSE
--> TRUE
--> TRUE
--> FALSE
--> FALSE
PRINT 'AB' || 'CD';
--> ABCD
PRINT TRUE AND FALSE; PRINT NOT 'abc'; PRINT NOT NOT TRUE; PRINT FALSE OR 2 >= 2 AND 1 <> 2; PRINT TRUE XOR TRUE OR FALSE;
--> FALSE
--> TRUE
--> TRUE
--> TRUE
--> FALSE

PRINT (1 + 2; PRINT 1 + 2); PRINT 1 2; PRINT + ; PRINT NULL + 1; PRINT "x" + 1;
--> PRINT:ERROR:2020 ~Missing close parentheses
--> PRINT:ERROR:2020 ~Missing open parentheses
--> PRINT:ERROR:2020 ~Missing operator for evaluation!
--> PRINT:ERROR:2020 ~row 1., column 46.: Missing operandus for operation!
--> PRINT:ERROR:2018
--> PRINT:ERROR:2022

-- Data is never syntax, a row count or something to evaluate again.
PRINT ';' || ',' || '(' || '-' || '@x'; PRINT '100%i row selected';
--> ;,(-@x
--> 100%i row selected
CREATE SEQUENCE s;
SET @a = 's.' || 'nextval'; PRINT @A; PRINT UPPER(@a);
--> S sequence created.
--> Variable A = s.nextval
--> s.nextval
--> S.NEXTVAL
SET @n = 5; PRINT @n - 1; PRINT @missing; SET n = 1; SET @n 1; SET @n = 1, 2; PRINT @n;
--> Variable N = 5
--> 4
--> PRINT:ERROR:2019 ~@missing
--> SET VARIABLE:ERROR:2019
--> SET VARIABLE:ERROR:2020
--> SET VARIABLE:ERROR:2027
--> 5

FOO; INSERT customer; ALTER ROLE r; CREATE TRIGGER; DROP JOB j;
--> :ERROR:2027 ~row 1., column 4.: FOO
--> :ERROR:2027 ~customer
--> ALTER:ERROR:2027
--> DROP JOB:ERROR:2027
PRINT 1; PRINT 'open;
--> PARSER:ERROR:2019
