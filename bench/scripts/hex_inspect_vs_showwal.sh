#!/usr/bin/env bash
# Describing every frame of a write-ahead log, side by side with showwal: showwal's decoding of
# every frame's page ("1bd" … "Nbd"), against bench_hex_inspect's open-and-describe-every-frame
# run on the same 10,000-frame log. Prints wall time and peak memory of each.
# Usage: bench/scripts/hex_inspect_vs_showwal.sh BUILD_DIR [WAL]
set -euo pipefail
build=${1:?build folder}
wal=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/cobblemere/tmp/hex_inspect/copy.db-wal}
[ -f "$wal" ] || "$build/bench/bench_hex_inspect" --benchmark_filter='BM_OpenWalAndDescribeEveryFrame' >/dev/null
frames=$(showwal "$wal" | awk '/^Frame +[0-9]+:/ { sub(":", "", $2); print $2 "bd" }')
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
echo "file: $wal ($(stat -c %s "$wal") bytes, $(echo "$frames" | wc -l) frames)"
# shellcheck disable=SC2086
measure "showwal NNNbd (all)" showwal "$wal" $frames
measure "describe every frame" "$build/bench/bench_hex_inspect" \
    --benchmark_filter='BM_OpenWalAndDescribeEveryFrame' --benchmark_min_time=0.01
