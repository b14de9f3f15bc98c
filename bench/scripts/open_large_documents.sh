#!/usr/bin/env bash
# Opening large documents in the window, beside `wc -c` reading the same file: a 200 MB SQL
# script, a 130 MB CSV file, and an SQL script just under the size the text screens take.
# The window runs offscreen in a private home; "to idle" is the time until it stops using the
# processor (its first screen shown and the document's lines found and coloured, or the alert
# refusing it), so it bounds the time to the first text from above; then it is sent SIGTERM.
# Prints wall time, peak memory (/usr/bin/time on the program alone) and whether SIGTERM ended
# it; then opens the file again and sends SIGTERM while it is still loading (TERM_AFTER s); then,
# where Xvfb and xdotool are installed, times the document's first screen on an X server.
# Usage: [NEAR_LIMIT_MB=8] bench/scripts/open_large_documents.sh BUILD_DIR [SCRATCH_DIR]
set -euo pipefail
build=${1:?build folder}
bin=$build/cobblemere
scratch=${2:-$(mktemp -d)}
home=$scratch/home
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_DOCUMENTS_DIR=$home/Documents XDG_RUNTIME_DIR=$home/run \
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

make_file() {  # path megabytes line
    local path=$1 megabytes=$2 line=$3
    [ -f "$path" ] && return
    { yes "$line" || true; } | head -c $((megabytes * 1000 * 1000)) >"$path"
}
make_file "$scratch/big.sql" 200 "INSERT INTO t(id, name, note) VALUES (42, 'Zürich', 'select * from café where id = 42');"
make_file "$scratch/big.csv" 130 "42,Zürich,select * from café where id = 42,3.14159,2026-12-13"
near=${NEAR_LIMIT_MB:-8}
make_file "$scratch/limit-$near.sql" "$near" "INSERT INTO t(id, name, note) VALUES (42, 'Zürich', 'select * from café where id = 42');"

# Processor time of the window's main thread (helper threads may poll now and then).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat" 2>/dev/null || echo gone; }

measure_wc() {
    local record
    record=$(mktemp)
    /usr/bin/time -o "$record" -f '%e %M' wc -c "$1" >/dev/null
    read -r seconds peak <"$record"
    rm -f "$record"
    printf '  %-28s %8s s %10s KB peak\n' "wc -c" "$seconds" "$peak"
}

measure_window() {
    local file=$1 record start pid timer last ticks now idle_at sigterm
    record=$(mktemp)
    start=$(date +%s.%N)
    /usr/bin/time -o "$record" -f '%e %M' "$bin" "$file" >/dev/null 2>&1 &
    timer=$!
    for _ in $(seq 100); do
        pid=$(pgrep -P "$timer" || true)
        [ -n "$pid" ] && break
        sleep 0.01
    done
    last=-1
    idle_at=$start
    # Idle: no processor time used by the main thread for 0.5 s (checked every 0.1 s), at most 60 s.
    local still=0
    while :; do
        sleep 0.1
        ticks=$(cpu_ticks "$pid")
        now=$(date +%s.%N)
        [ "$ticks" = gone ] && break
        if [ "$ticks" = "$last" ]; then
            still=$((still + 1))
            [ $still -ge 5 ] && break
        else
            still=0
            last=$ticks
            idle_at=$now
        fi
        [ "$(echo "$now - $start > 60" | bc)" = 1 ] && break
    done
    kill -TERM "$pid" 2>/dev/null || true
    sigterm=yes
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        sigterm=no
        kill -KILL "$pid"
    fi
    wait "$timer" || true
    read -r _ peak <"$record"
    rm -f "$record"
    printf '  %-28s %8.2f s to idle %10s KB peak   quit on SIGTERM: %s\n' "cobblemere (window)" \
        "$(echo "$idle_at - $start" | bc)" "$peak" "$sigterm"
}

# SIGTERM while the document is still being read and shown (after TERM_AFTER seconds): the
# time until the window has ended.
measure_early_sigterm() {
    local file=$1 pid timer sent ended
    "$bin" "$file" >/dev/null 2>&1 &
    timer=$!
    sleep "${TERM_AFTER:-0.5}"
    sent=$(date +%s.%N)
    kill -TERM "$timer" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$timer" 2>/dev/null || break
        sleep 0.02
    done
    ended=$(date +%s.%N)
    if kill -0 "$timer" 2>/dev/null; then
        kill -KILL "$timer"
        printf '  %-28s did not quit within 2 s of SIGTERM sent at %s s\n' "cobblemere (window)" "${TERM_AFTER:-0.5}"
    else
        printf '  %-28s quit %.2f s after SIGTERM sent at %s s\n' "cobblemere (window)" \
            "$(echo "$ended - $sent" | bc)" "${TERM_AFTER:-0.5}"
    fi
    wait "$timer" 2>/dev/null || true
}

# The time until the window's title names the document, on a private X server: the screen sets
# its title and puts the document's first lines in within the same turn of the event loop, so
# the next paint shows them. Start-up is included (see the 10-byte script for its share).
measure_first_text() {
    local file=$1 display xvfb pid start shown name
    command -v Xvfb >/dev/null && command -v xdotool >/dev/null || return 0
    display=:$((200 + RANDOM % 300))
    Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 0.5
    name=$(basename "$file" | sed 's/[.]/[.]/g')
    start=$(date +%s.%N)
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin" "$file" >/dev/null 2>&1 &
    pid=$!
    shown=
    for _ in $(seq 1500); do
        if DISPLAY=$display xdotool search --name "^$name " >/dev/null 2>&1; then
            shown=$(date +%s.%N)
            break
        fi
        sleep 0.02
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    if [ -n "$shown" ]; then
        printf '  %-28s %8.2f s to the document shown (X server)\n' "cobblemere (window)" "$(echo "$shown - $start" | bc)"
    else
        printf '  %-28s document not shown within 30 s (X server)\n' "cobblemere (window)"
    fi
}

printf 'SELECT 1;\n' >"$scratch/tiny.sql"
for file in ${FILES:-"$scratch/tiny.sql" "$scratch/big.sql" "$scratch/big.csv" "$scratch/limit-$near.sql"}; do
    echo "$(basename "$file"): $(stat -c %s "$file") bytes"
    measure_wc "$file"
    measure_window "$file"
    measure_early_sigterm "$file"
    measure_first_text "$file"
done
