SELECT
    a,
/* x */
    b
FROM t