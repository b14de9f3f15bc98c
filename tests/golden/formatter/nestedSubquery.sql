SELECT
    (
        SELECT
            max(a)
        FROM t
    ) AS m
FROM u