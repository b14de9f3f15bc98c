Select
    a,
    b
From t