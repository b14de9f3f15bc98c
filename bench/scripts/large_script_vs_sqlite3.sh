#!/usr/bin/env bash
# A 200 MB SQL script of INSERTs (in one transaction, as a dump writes it), run from the
# read-only query screen against a database file beside `sqlite3 db < script.sql`: wall time
# and peak memory (/usr/bin/time -v) of each program, beside the script's size; then both
# databases are compared with the sqlite3 shell.
# Usage: bench/scripts/large_script_vs_sqlite3.sh BUILD_DIR [SCRATCH_DIR] [MEGABYTES]
set -euo pipefail
build=${1:?build folder}
bin=$build/bench/bench_ui_query_large_script
scratch=${2:-$(mktemp -d)}
megabytes=${3:-200}
script=$scratch/inserts-$megabytes.sql

if [ ! -f "$script" ]; then
    python3 - "$script" "$megabytes" <<'PY'
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
limit = megabytes * 1000 * 1000
with open(path, "w", encoding="utf-8") as out:
    out.write("BEGIN TRANSACTION;\n")
    size, i = 0, 0
    while size < limit:
        i += 1
        line = f"INSERT INTO t(id, name, note) VALUES ({i}, 'Zürich {i}', 'select * from café where id = {i}; -- kept');\n"
        out.write(line)
        size += len(line.encode())
    out.write("COMMIT;\n")
PY
fi
size=$(stat -c %s "$script")

measure() {  # label command...
    local label=$1 record
    shift
    record=$(mktemp)
    /usr/bin/time -v -o "$record" "$@" >/dev/null
    local wall peak
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$record")
    peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$record")
    rm -f "$record"
    printf '  %-34s %9.2f s %10d KB peak\n' "$label" "$wall" "$peak"
    echo "$wall" >"$scratch/$label.wall"
}

fresh_db() {
    rm -f "$1" "$1-journal" "$1-wal"
    sqlite3 "$1" "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, note TEXT);"
}

echo "script: $script ($size bytes)"
fresh_db "$scratch/shell.db"
measure sqlite3 sh -c "sqlite3 '$scratch/shell.db' < '$script'"
fresh_db "$scratch/window.db"
measure window "$bin" "$script" "$scratch/window.db"
awk -v a="$(cat "$scratch/window.wall")" -v b="$(cat "$scratch/sqlite3.wall")" \
    'BEGIN { printf "  window / sqlite3 time: %.2fx\n", a / b }'
same=$(sqlite3 "$scratch/window.db" "ATTACH '$scratch/shell.db' AS s; SELECT (SELECT count(*) FROM t) = (SELECT count(*) FROM s.t) AND NOT EXISTS (SELECT * FROM t EXCEPT SELECT * FROM s.t);")
echo "  same rows in both databases: $([ "$same" = 1 ] && echo yes || echo NO)"
