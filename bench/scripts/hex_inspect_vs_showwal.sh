#!/usr/bin/env bash
# Describing every frame of a write-ahead log, side by side with showwal: showwal's decoding of
# every frame's page ("1bd" … "Nbd"), against bench_hex_inspect's open-and-describe-every-frame
# run on the same 10,000-frame log; then opening a 1 GiB log to its first screen (titles of 40
# frames, the fields of the first) beside showwal listing that log's first frame. Prints the CPU
# time (user + system), wall time and peak memory of each process.
# Usage: bench/scripts/hex_inspect_vs_showwal.sh BUILD_DIR [WAL]
set -euo pipefail
build=${1:?build folder}
wal=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/cobblemere/tmp/hex_inspect/copy.db-wal}
big=$(dirname "$wal")/big.db-wal
bench=$build/bench/bench_hex_inspect
[ -f "$wal" ] || "$bench" --benchmark_filter='BM_OpenWalAndDescribeEveryFrame' >/dev/null
[ -f "$big" ] || "$bench" --benchmark_filter='BM_OpenGigabyteWalToFirstScreen' >/dev/null
frames=$(showwal "$wal" | awk '/^Frame +[0-9]+:/ { sub(":", "", $2); print $2 "bd" }')
measure() {  # label command...
    local label=$1 out
    shift
    local record
    record=$(mktemp)
    /usr/bin/time -o "$record" -f '%U %S %e %M' "$@" >/dev/null 2>&1
    read -r user sys wall peak < <(tail -1 "$record")
    rm -f "$record"
    printf '%-30s %6.2f s CPU %6.2f s wall %8s KB peak\n' "$label" "$(echo "$user + $sys" | bc)" "$wall" "$peak"
}
echo "file: $wal ($(stat -c %s "$wal") bytes, $(echo "$frames" | wc -l) frames)"
# shellcheck disable=SC2086
measure "showwal NNNbd (all)" showwal "$wal" $frames
measure "describe every frame" "$bench" \
    --benchmark_filter='BM_OpenWalAndDescribeEveryFrame' --benchmark_min_time=0.01
echo "file: $big ($(stat -c %s "$big") bytes)"
measure "showwal 1bd (first frame)" showwal "$big" 1bd
measure "open to first screen" "$bench" \
    --benchmark_filter='BM_OpenGigabyteWalToFirstScreen' --benchmark_min_time=0.01
