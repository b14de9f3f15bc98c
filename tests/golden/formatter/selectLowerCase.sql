select
    A,
    b
from T
where X = 1
   or y = 2