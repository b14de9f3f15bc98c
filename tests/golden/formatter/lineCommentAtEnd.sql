SELECT
    a -- done
