SELECT
    a, -- first
    b
FROM t