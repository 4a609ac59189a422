CREATE SEQUENCE sale_id START WITH 100;

INSERT INTO customer VALUES (1, 'Kovács Anna', 'Győr');
INSERT INTO customer VALUES (2, 'Jiří Novák', 'Brno');
INSERT INTO customer VALUES (3, 'Mary Shaw', 'Leeds');

INSERT INTO sale VALUES (sale_id.NEXTVAL, 1, 1, 1);
INSERT INTO sale VALUES (sale_id.NEXTVAL, 1, 2, 6);
INSERT INTO sale VALUES (sale_id.NEXTVAL, 2, 3, 1);
COMMIT;
