BEGIN;

UPDATE person SET name = 'O''Hara, "Sr."', score = 1.5, photo = x'cafe', note = NULL WHERE id == 1;
UPDATE person SET name = 'Zoë
second line', score = 0.30000000000000004, photo = x'', note = 'tab	here' WHERE id == 2;
UPDATE person SET name = '', score = -2.5e-300, photo = NULL, note = '=1+1' WHERE id == 3;
UPDATE person SET name = 'pipe | bar', score = 1e+300, photo = x'000000', note = '' WHERE id == 9223372036854775807;

COMMIT;