#!/usr/bin/env python3
"""A script of many statements run from the read-only query screen (bench_ui_query_large_script:
an offscreen window, the database presented and its folder watched as in the window) beside
`sqlite3 DB < script` on the same file system.

The script holds COUNT statements, nine INSERTs to one UPDATE, each its own transaction
(rollback journal), or all in one transaction with --one-transaction. Each statement carries
some text, so that every size is over the editor's limit and opens on the large-script screen.
Runs of the two programs alternate; the ratio is of the medians of the wall times, the peaks are
the largest resident sizes /usr/bin/time -v saw. Both databases must end with the same rows.

Usage: bench/scripts/script_run_vs_sqlite3.py BUILD_DIR SCRATCH_DIR COUNT [COUNT...]
           [--runs N] [--one-transaction]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

SCHEMA = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n INTEGER, note TEXT);"
NOTE = "a note long enough that a script of thirty thousand statements is over the limit of the editor; " * 3


def make_script(path, count, one_transaction):
    with open(path, "w", encoding="utf-8") as out:
        if one_transaction:
            out.write("BEGIN TRANSACTION;\n")
        inserted = 0
        for i in range(count):
            if i % 10 == 9 and inserted:
                row = (i * 7919) % inserted + 1
                out.write(f"UPDATE t SET n = n + {i}, name = 'changed {i}' WHERE id = {row};\n")
            else:
                inserted += 1
                out.write(f"INSERT INTO t(id, name, n, note) VALUES ({inserted}, 'Zürich {i}', {i}, '{NOTE}{i}');\n")
        if one_transaction:
            out.write("COMMIT;\n")


def fresh_db(path):
    for suffix in ("", "-journal", "-wal", "-shm"):
        try:
            os.remove(path + suffix)
        except FileNotFoundError:
            pass
    subprocess.run(["sqlite3", path, SCHEMA], check=True)


def measure(command, stdin=None):
    with tempfile.NamedTemporaryFile("r", suffix=".time") as record:
        with open(stdin or os.devnull, "rb") as source:
            done = subprocess.run(["/usr/bin/time", "-v", "-o", record.name] + command, stdin=source,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        text = record.read()
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr.strip()}")
    wall = re.search(r"Elapsed \(wall clock\) time.*: (.*)", text).group(1)
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    cpu = float(re.search(r"User time \(seconds\): (.*)", text).group(1)) + float(
        re.search(r"System time \(seconds\): (.*)", text).group(1))
    return seconds, cpu, peak, done.stdout.strip()


def same_rows(a, b):
    query = (f"ATTACH '{b}' AS other; SELECT (SELECT count(*) FROM t) = (SELECT count(*) FROM other.t) "
             "AND NOT EXISTS (SELECT * FROM t EXCEPT SELECT * FROM other.t) "
             "AND NOT EXISTS (SELECT * FROM other.t EXCEPT SELECT * FROM t);")
    return subprocess.run(["sqlite3", a, query], capture_output=True, text=True).stdout.strip() == "1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("scratch")
    parser.add_argument("counts", nargs="+", type=int)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--one-transaction", action="store_true")
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "bench_ui_query_large_script")
    os.makedirs(args.scratch, exist_ok=True)
    kind = "one-transaction" if args.one_transaction else "autocommit"
    fs = subprocess.run(["stat", "-f", "-c", "%T", args.scratch], capture_output=True, text=True).stdout.strip()
    print(f"{kind} scripts on {fs} ({args.scratch}), {args.runs} interleaved runs each")
    for count in args.counts:
        script = os.path.join(args.scratch, f"script-{kind}-{count}.sql")
        if not os.path.exists(script):
            make_script(script, count, args.one_transaction)
        shell_db = os.path.join(args.scratch, "shell.db")
        window_db = os.path.join(args.scratch, "window.db")
        shell, window = [], []
        for run in range(args.runs):
            order = [("shell", shell), ("window", window)]
            if run % 2:
                order.reverse()
            for name, into in order:
                if name == "shell":
                    fresh_db(shell_db)
                    into.append(measure(["sqlite3", shell_db], stdin=script))
                else:
                    fresh_db(window_db)
                    into.append(measure([program, script, window_db]))
        wall_ratio = statistics.median(w[0] for w in window) / statistics.median(s[0] for s in shell)
        cpu_ratio = statistics.median(w[1] for w in window) / statistics.median(s[1] for s in shell)
        print(f"  {count:>9} statements ({os.path.getsize(script) / 1e6:.1f} MB): "
              f"sqlite3 {' '.join(f'{s[0]:.2f}' for s in shell)} s, peak {max(s[2] for s in shell) / 1024:.1f} MiB; "
              f"window {' '.join(f'{w[0]:.2f}' for w in window)} s, peak {max(w[2] for w in window) / 1024:.1f} MiB; "
              f"wall {wall_ratio:.2f}x, cpu {cpu_ratio:.2f}x; "
              f"same rows: {'yes' if same_rows(window_db, shell_db) else 'NO'}")
        print(f"    window said: {window[-1][3]}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
