WITH
    x AS (
        SELECT
            a
        FROM t
    )
SELECT
    *
FROM x