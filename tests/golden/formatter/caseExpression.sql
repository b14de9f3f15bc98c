SELECT
    CASE
        WHEN a = 1
        THEN 'x'
        ELSE 'y'
    END
FROM t