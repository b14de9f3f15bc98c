UPDATE "order items" SET qty = NULL WHERE "order" == 1 AND "item name" == 'ink';
UPDATE "order items" SET qty = 2 WHERE "order" == 1 AND "item name" == 'pen';