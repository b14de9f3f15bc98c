CREATE TABLE c (
    a int REFERENCES p(id) 
    ON DELETE CASCADE 
    DEFERRABLE INITIALLY DEFERRED,
    b varchar(10) CHECK(b <> ''),
    UNIQUE(a, b)
) WITHOUT rowid, STRICT;
