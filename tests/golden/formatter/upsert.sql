INSERT INTO t (
    a
)
VALUES
    (1) 
ON CONFLICT (a) DO UPDATE
SET
    a = 2