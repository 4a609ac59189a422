CREATE USER orsi IDENTIFIED BY 'pass;word' TYPE HIDDEN; CREATE ROLE clerk; CREATE USER Orsi;
SELECT enabled FROM dbuser WHERE name = ENCODE('ORSI') AND psw = ENCODE('PASS;WORD') AND type = '0x02' AND enabled = '0x00';
ALTER USER orsi ACCOUNT LOCK;
SELECT enabled FROM dbuser WHERE name = ENCODE('ORSI') AND psw = ENCODE('PASS;WORD') AND type = '0x02' AND enabled = '0x00';
--> User ORSI created succesfuly!
--> Role CLERK created succesfuly!
--> CREATE USER:ERROR:10005 ~Cannot create user: Orsi
--> 0 row selected.
--> User orsi altered!
-->
--> 1 row selected.

-- A statement with something wrong at its end creates nobody.
CREATE USER bob TYPE HIDDEN ACCOUNT LOCK; CREATE ROLE bob IDENTIFIED BY x; CREATE USER bob IDENTIFIED x;
CREATE USER bob ACCOUNT OPEN; CREATE USER; ALTER USER bob; ALTER USER clerk;
DROP USER bob; DROP USER clerk; DROP ROLE orsi; DROP USER orsi now;
--> CREATE USER:ERROR:2027
--> CREATE ROLE:ERROR:2027
--> CREATE USER:ERROR:2032
--> CREATE USER:ERROR:2020 ~Missing LOCK or UNLOCK keyword after the ACCOUNT!
--> CREATE USER:ERROR:2020 ~Missing User or Role name!
--> ALTER USER:ERROR:10002 ~Missing user: bob
--> ALTER USER:ERROR:10002 ~Can not alter role: clerk
--> DROP USER:ERROR:10002
--> DROP USER:ERROR:10002
--> DROP ROLE:ERROR:10002
--> DROP USER:ERROR:2027

CREATE SEQUENCE s; SET @clerk = SELECT userid FROM dbuser WHERE name = ENCODE('CLERK');
GRANT SELECT, insert ON orders TO clerk WITH GRANT OPTION; GRANT DELETE ON Shop TO clerk; GRANT USAGE ON s TO clerk;
GRANT clerk, RESOURCE TO orsi; REVOKE INSERT ON shop.orders FROM clerk;
SELECT spid, sp_object, grantoption FROM sysprivilegs WHERE dbuserid = @clerk ORDER BY spid;
--> S sequence created.
--> Variable CLERK = 5
--> Role(s) granted.
--> Role(s) granted.
--> Role(s) granted.
--> Role(s) granted.
--> Role(s) revoked.
--> 4 | SHOP.ORDERS | 1
--> 5 | Shop | 0
--> 6 | s | 0
--> 3 row selected.

-- A privilege goes however its object was spelt, and takes no other with it.
GRANT DELETE ON SHOP TO clerk; GRANT DELETE ON notes TO clerk; REVOKE DELETE ON shop FROM clerk;
SELECT sp_object FROM sysprivilegs WHERE dbuserid = @clerk AND spid = 5; GRANT SELECT ON orders.id TO clerk;
--> Role(s) granted.
--> Role(s) granted.
--> Role(s) revoked.
--> SHOP.NOTES
--> 1 row selected.
--> GRANT:ERROR:2020 ~Unknown object.

GRANT clerk TO orsi; GRANT USAGE ON s TO clerk; GRANT nothing TO orsi; GRANT SELECT ON nothing TO orsi; GRANT SELECT TO nobody;
GRANT SELECT TO fifteen_letters; GRANT SELECT orsi; GRANT TO orsi; GRANT SELECT TO orsi WITH OPTION; GRANT SELECT ON orders, notes TO orsi;
REVOKE nothing FROM orsi; REVOKE SELECT FROM clerk; REVOKE DBA FROM orsi;
--> GRANT:ERROR:2020 ~User alredy have role: clerk
--> GRANT:ERROR:2020 ~User alredy have privileg: USAGE
--> GRANT:ERROR:2020 ~Following system-privilege or role not found: nothing
--> GRANT:ERROR:2020 ~Unknown object.
--> GRANT:ERROR:2021 ~Missing username: nobody
--> GRANT:ERROR:2021 ~Username to long
--> GRANT:ERROR:2020 ~TO keyword is missing!
--> GRANT:ERROR:2020 ~Privileg not found!
--> GRANT:ERROR:2020 ~Missing 'GRANT' after 'WITH'!
--> GRANT:ERROR:2027
--> REVOKE:ERROR:2021
--> REVOKE:ERROR:10002 ~User have not privileg: SELECT. Can't revoke.
--> REVOKE:ERROR:10002 ~User have not role: DBA. Can't revoke.

-- A name goes with its grants and links. The built-in roles stay, with theirs.
DROP ROLE dba; DROP ROLE resource; DROP ROLE clerk;
SELECT spid FROM sysprivilegs WHERE dbuserid = @clerk; SELECT userid, roleid FROM userlink;
DROP USER orsi; SELECT userid, roleid FROM userlink;
--> DROP ROLE:ERROR:10066
--> DROP ROLE:ERROR:10066
--> Role CLERK dropped!
--> 0 row selected.
--> 1 | 2
--> 4 | 3
--> 2 row selected.
--> User ORSI dropped!
--> 1 | 2
--> 1 row selected.
