SELECT
    -1,
    a -2