SELECT
    *
FROM (
SELECT
    a
FROM t
) AS x