#!/bin/sh
# Runs the share cases (share_cases.cpp) against the library of two release builds and prints
# their lines side by side: case, step, then outcome and seconds of each. Cases run side by side.
#   bench/scripts/share_cases_vs.sh OTHER_TREE OTHER_BUILD [THIS_BUILD] [CASE]
# e.g. bench/scripts/share_cases_vs.sh /work/base-d53242b /work/base-d53242b/build/bench build/bench
# Needs root, /dev/fuse and libfuse3 (the cases mount shares of their own).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
other_tree=$1 other_build=$2 this_build=${3:-$here/build/bench} only=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cc -O2 -o "$scratch/server" "$here/tests/support/HeldShareServer.c" $(pkg-config --cflags --libs fuse3)
build() { # tree build out
    c++ -std=c++20 -O2 -I"$1/src" -I"$here/tests/support" -DCM_HELD_SHARE_SERVER="\"$scratch/server\"" \
        "$here/bench/scripts/share_cases.cpp" "$here/tests/support/TestEnvironment.cpp" -o "$3" \
        -Wl,--start-group "$2/libcm_browser.a" "$2/libcm_foundation.a" "$2/libcm_platform.a" -Wl,--end-group \
        $(pkg-config --libs icu-uc icu-i18n) -lsqlite3 -ldl -lpthread
}
build "$other_tree" "$other_build" "$scratch/other" &
build "$here" "$this_build" "$scratch/this"
wait
# Every case of both in parallel: each mounts shares of its own and mostly waits on them.
cases=${only:-held100 held250 held400 held700 many while stopped link renamed}
for c in $cases; do
    "$scratch/other" "$c" > "$scratch/other.$c" 2>/dev/null &
    "$scratch/this" "$c" > "$scratch/this.$c" 2>/dev/null &
done
wait
for c in $cases; do cat "$scratch/other.$c" >> "$scratch/other.tsv"; cat "$scratch/this.$c" >> "$scratch/this.tsv"; done
printf 'case\tstep\t%s\t%s\n' "$(basename "$other_tree")" "this tree"
awk -F'\t' 'NR == FNR { other[$1 FS $2] = $3 " " $4; next }
            { print $1 "\t" $2 "\t" other[$1 FS $2] "\t" $3 " " $4 }' "$scratch/other.tsv" "$scratch/this.tsv"
