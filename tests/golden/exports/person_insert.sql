BEGIN;

CREATE TABLE person (
    id INTEGER
);

INSERT INTO person(id, name, score, photo, note) VALUES(1, 'O''Hara, "Sr."', 1.5, x'cafe', NULL);
INSERT INTO person(id, name, score, photo, note) VALUES(2, 'Zoë
second line', 0.30000000000000004, x'', 'tab	here');
INSERT INTO person(id, name, score, photo, note) VALUES(3, '', -2.5e-300, NULL, '=1+1');
INSERT INTO person(id, name, score, photo, note) VALUES(9223372036854775807, 'pipe | bar', 1e+300, x'000000', '');

COMMIT;