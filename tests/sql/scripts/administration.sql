ALTER SYSTEM SET LOGLEVEL = DML AND = QUERY AND = DML; SELECT debuglog FROM system;
ALTER SYSTEM SET LOGLEVEL = DML AND = ALL; ALTER SYSTEM SET LOGLEVEL = NO;
ALTER SYSTEM SET NETLOCK = TRUE; ALTER SYSTEM SET NETLOCK = maybe; ALTER SYSTEM SET NETLOCK = FALSE;
ALTER SYSTEM SET LOGLEVEL = DML QUERY; ALTER SYSTEM SET LOGLEVEL = NOISE; ALTER SYSTEM SET LOGLEVEL DML; ALTER SYSTEM SET x = 1;
--> System altered: LOGLEVEL set from NO to DML, QUERY, DML.
--> 18
--> 1 row selected.
--> System altered: LOGLEVEL set from DML, QUERY to DML, ALL.
--> System altered: LOGLEVEL set from ALL to NO.
--> System altered: NETLOCK set from false to TRUE.
--> ALTER SYSTEM:ERROR:2022
--> System altered: NETLOCK set from true to FALSE.
--> ALTER SYSTEM:ERROR:2020 ~QUERY
--> ALTER SYSTEM:ERROR:2027
--> ALTER SYSTEM:ERROR:2031
--> ALTER SYSTEM:ERROR:2019

-- Numbers keep their point under a locale that writes a comma.
ALTER SESSION SET NLS_TERRITORY = Atlantis; ALTER SESSION SET NLS_TERRITORY = Hungarian;
INSERT INTO orders (id, total) VALUES (1, 1.25); UPDATE orders SET total = total * 2 WHERE total >= 1.2;
SELECT total FROM orders; PRINT TO_CHAR(2.5, '9D99');
ALTER SESSION SET NLS_TERRITORY = C;
--> ALTER SESSION:ERROR:2022
--> Session altered: NLS_TERRITORY set from Hungarian_Hungary.1250 to Hungarian.
--> 1 record inserted.
--> 1 record updated.
--> 2.5
--> 1 row selected.
--> 2.50
--> Session altered: NLS_TERRITORY set from C to C.

ALTER DATABASE ADD BLOBFILE 'photos.dat' AS photos; ALTER DATABASE ADD BLOBFILE 'other.dat' AS photos;
SELECT fb_alias, fb_filename FROM fileblobs;
ALTER DATABASE DROP BLOBFILE photos; ALTER DATABASE DROP BLOBFILE photos; ALTER DATABASE RENAME;
--> Database altered photos blobfile added.
--> ALTER DATABASE:ERROR:2020 ~Following blobfile exist, cannot create: photos
--> photos | photos.dat
--> 1 row selected.
--> Database altered photos blobfile dropped.
--> ALTER DATABASE:ERROR:2020 ~Following blobfile not found: photos
--> ALTER DATABASE:ERROR:2018

-- Two packages have a function of one name, and only one of those is a trigger.
INSERT INTO extdll (dllid, name) VALUES (1, 'one'); INSERT INTO extdll (dllid, name) VALUES (2, 'two');
INSERT INTO extfunc VALUES (1, 1, 'Audit'); INSERT INTO extfunc VALUES (2, 2, 'Audit');
INSERT INTO triggerlist VALUES (1, '0x00', 2, 2, '0x01');
ALTER TRIGGER two::Audit DISABLE; SELECT fncid FROM triggerlist WHERE enabled = '0x00';
ALTER TRIGGER 'one::Audit' ENABLE; ALTER TRIGGER two::Other ENABLE; ALTER TRIGGER three::Audit ENABLE; ALTER TRIGGER Audit ENABLE;
ALTER TRIGGER two::Audit START; ALTER JOB nightly ENABLE;
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> 1 record inserted.
--> two::Audit trigger disabled.
--> 2
--> 1 row selected.
--> ALTER TRIGGER:ERROR:2019 ~trigger not found!
--> ALTER TRIGGER:ERROR:2019 ~function not found!
--> ALTER TRIGGER:ERROR:2019 ~module not found!
--> ALTER TRIGGER:ERROR:2019 ~:: not found!
--> ALTER TRIGGER:ERROR:2020 ~ENABLE | DISABLE
--> ALTER JOB:ERROR:2019 ~Job not found!

CREATE DATABASE; CREATE DATABASE sales ON; CREATE DATABASE a_name_of_more_than_31_characters; CREATE DATABASE sales x;
DROP DATABASE sales; DROP DATABASE a_name_of_more_than_31_characters; EXEC nopoint; CONNECT shop; DISCONNECT now;
--> CREATE DATABASE:ERROR:2020 ~Missing database name!
--> CREATE DATABASE:ERROR:2020 ~Missing value after ON clausure!
--> CREATE DATABASE:ERROR:10049
--> CREATE DATABASE:ERROR:2027
--> DROP DATABASE:ERROR:10039
--> DROP DATABASE:ERROR:10049
--> EXECUTE:ERROR:2020
--> CONNECT AS:ERROR:2020
--> DISCONNECT:ERROR:2020
