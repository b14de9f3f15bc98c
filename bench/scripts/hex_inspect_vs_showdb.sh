#!/usr/bin/env bash
# Describing every page of a database, side by side with showdb: "showdb FILE pgidx" plus
# showdb's decoding of every B-tree page ("NNNbd"), against bench_hex_inspect's
# open-and-describe-every-page run on the same file. Prints wall time and peak memory of each.
# Usage: bench/scripts/hex_inspect_vs_showdb.sh BUILD_DIR [DATABASE]
set -euo pipefail
build=${1:?build folder}
db=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/cobblemere/tmp/hex_inspect/db100.db}
[ -f "$db" ] || "$build/bench/bench_hex_inspect" --benchmark_filter='BM_OpenDatabase/100' >/dev/null
pages=$(showdb "$db" pgidx | awk -F: '/(leaf|interior)/ { gsub(/ /, "", $1); print $1 "bd" }')
measure() {  # label command...
    local label=$1 out
    shift
    local record
    record=$(mktemp)
    /usr/bin/time -o "$record" -f '%e %M' "$@" >/dev/null 2>&1
    out=$(tail -1 "$record")
    rm -f "$record"
    printf '%-24s %8s s %10s KB peak\n' "$label" "${out% *}" "${out#* }"
}
echo "file: $db ($(stat -c %s "$db") bytes, $(echo "$pages" | wc -l) b-tree pages)"
measure "showdb pgidx" showdb "$db" pgidx
# shellcheck disable=SC2086
measure "showdb NNNbd (all)" showdb "$db" $pages
measure "describe every page" "$build/bench/bench_hex_inspect" \
    --benchmark_filter='BM_OpenDatabaseAndDescribeEveryPage/100'
