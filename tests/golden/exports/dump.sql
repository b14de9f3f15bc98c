PRAGMA foreign_keys = OFF;

BEGIN;

SAVEPOINT dump;

CREATE TABLE "order items"("order" INTEGER, "item name" TEXT, qty INTEGER DEFAULT 1,
  PRIMARY KEY("order", "item name")) WITHOUT ROWID;
INSERT INTO "order items"("order", "item name", qty) VALUES(1, 'ink', NULL);
INSERT INTO "order items"("order", "item name", qty) VALUES(1, 'pen', 2);

CREATE TABLE person(id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL, photo BLOB, note TEXT);
INSERT INTO person(id, name, score, photo, note) VALUES(1, 'O''Hara, "Sr."', 1.5, x'cafe', NULL);
INSERT INTO person(id, name, score, photo, note) VALUES(2, 'Zoë
second line', 0.30000000000000004, x'', 'tab	here');
INSERT INTO person(id, name, score, photo, note) VALUES(3, '', -2.5e-300, NULL, '=1+1');
INSERT INTO person(id, name, score, photo, note) VALUES(9223372036854775807, 'pipe | bar', 1e+300, x'000000', '');

CREATE INDEX person_name ON person(name);
CREATE VIEW busy AS SELECT "order", sum(qty) AS total FROM "order items" GROUP BY "order";
CREATE TRIGGER person_note AFTER UPDATE OF note ON person BEGIN SELECT 1; END;
RELEASE dump;

COMMIT;

