#!/usr/bin/env python3
"""A command's fixed start beside the sqlite3 shell's.

Runs `cobblemere run-query … --query 'select 1'`, `cobblemere list-folders` and
`sqlite3 f.db 'select 1'` (and `true`, the harness alone, and `cobblemere` starting a window
program that is `true`: the launcher's share of the window's start), interleaved, each process alone under
/usr/bin/time, in a private HOME and XDG folders holding one bookmarked folder with f.db. Per
program: the median wall time (taken around /usr/bin/time, in nanoseconds), the median CPU time
(user + sys of /usr/bin/time and its child, from wait4, in microseconds) and the median peak
resident set (/usr/bin/time %M, the program's own); then the ratios to the shell, also with the
harness's own time left out of both ("net").

Usage: bench/scripts/cli_start_vs_sqlite3.py [--runs N (default 25)] [BINARY …]
(default build/bench/cobblemere; several binaries, e.g. before and after a change, are measured in
the same interleaved runs)
"""
import base64
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

arguments = sys.argv[1:]
runs = 25
if arguments[:1] == ["--runs"]:
    runs = int(arguments[1])
    arguments = arguments[2:]
binaries = [os.path.realpath(b) for b in arguments or ["build/bench/cobblemere"]]

scratch = tempfile.mkdtemp(prefix="cm_cli_start_")
try:
    env = dict(os.environ)
    places = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data", "XDG_CACHE_HOME": "cache",
              "XDG_DOCUMENTS_DIR": "documents", "XDG_RUNTIME_DIR": "run"}
    for variable, name in places.items():
        env[variable] = os.path.join(scratch, name)
        os.makedirs(env[variable], mode=0o700)
    folder = os.path.join(scratch, "folder")
    os.makedirs(folder)
    db = os.path.join(folder, "f.db")
    subprocess.run(["sqlite3", db, "CREATE TABLE t(a); INSERT INTO t VALUES (1);"], check=True)

    # The folder's bookmark, as the application stores it: path, device and inode, as data.
    info = os.stat(folder)
    record = json.dumps({"path": folder, "device": info.st_dev, "inode": info.st_ino}, separators=(",", ":"))
    store = os.path.join(env["XDG_CONFIG_HOME"], "cobblemere")
    os.makedirs(store)
    with open(os.path.join(store, "group.com.lumenfold.Cobblemere-iOS.json"), "w") as f:
        json.dump({"ExternalFiles": [{"$data": base64.b64encode(record.encode()).decode()}]}, f)

    commands = {
        "true (the harness alone)": ["true"],
        "sqlite3 f.db 'select 1'": ["sqlite3", db, "select 1"],
    }
    for binary in binaries:
        # Binaries of one name (build/a/cobblemere, build/b/cobblemere) are told apart by their folder.
        names = [os.path.basename(b) for b in binaries]
        shown = os.path.basename(binary) if len(set(names)) == len(names) else binary
        tag = f" [{shown}]" if len(binaries) > 1 else ""
        select = [binary, "run-query", "--folder", folder, "--database", "f.db", "--query", "select 1"]
        # Both commands must do their work, or the figures mean nothing.
        listed = subprocess.run([binary, "list-folders"], env=env, capture_output=True, text=True)
        if listed.stdout.strip() != folder:
            sys.exit(f"list-folders printed {listed.stdout!r} {listed.stderr!r}, not {folder}")
        ran = subprocess.run(select + ["--export-type", "csv", "--skip-summary"], env=env, capture_output=True,
                             text=True)
        if ran.returncode != 0 or "1" not in ran.stdout.split():
            sys.exit(f"run-query did not print the row of select 1: {ran.stdout!r} {ran.stderr!r}")
        commands["cobblemere run-query 'select 1'" + tag] = select
        commands["cobblemere list-folders" + tag] = [binary, "list-folders"]
        # The window's start passes through cobblemere, which becomes the window program: its share
        # of that start, with `true` in the window program's place beside a copy of the binary.
        launcher = os.path.join(scratch, f"launch{len(commands)}")
        os.makedirs(launcher)
        shutil.copy(binary, os.path.join(launcher, "cobblemere"))
        shutil.copy(shutil.which("true"), os.path.join(launcher, "cobblemere-window"))
        commands["cobblemere (window program: true)" + tag] = [os.path.join(launcher, "cobblemere")]

    peakFile = os.path.join(scratch, "peak")
    figures = {name: [] for name in commands}
    devnull = os.open(os.devnull, os.O_WRONLY)
    for _ in range(runs):
        for name, command in commands.items():
            start = time.perf_counter_ns()
            pid = os.posix_spawn("/usr/bin/time", ["/usr/bin/time", "-f", "%M", "-o", peakFile] + command, env,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
            _, status, usage = os.wait4(pid, 0)
            wall = (time.perf_counter_ns() - start) / 1e9
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"{name} failed")
            with open(peakFile) as f:
                peak = int(f.read().split()[-1])
            figures[name].append((wall, usage.ru_utime + usage.ru_stime, peak / 1024))
finally:
    shutil.rmtree(scratch)


def median(name, column):
    return statistics.median(run[column] for run in figures[name])


harness = [median("true (the harness alone)", c) for c in range(2)]
shell = [median("sqlite3 f.db 'select 1'", c) for c in range(3)]
print(f"load {' '.join(open('/proc/loadavg').read().split()[:3])}; {runs} interleaved runs each; medians")
print(f"{'program':50} {'wall_ms':>8} {'cpu_ms':>7} {'peak_MiB':>8} {'wall×':>6} {'cpu×':>6} {'net_wall×':>9} "
      f"{'net_cpu×':>8} {'peak×':>6}")
for name in commands:
    wall, cpu, peak = (median(name, c) for c in range(3))
    net = [(wall - harness[0]) / (shell[0] - harness[0]), (cpu - harness[1]) / (shell[1] - harness[1])]
    print(f"{name:50} {wall * 1000:8.1f} {cpu * 1000:7.1f} {peak:8.1f} {wall / shell[0]:6.2f} {cpu / shell[1]:6.2f} "
          f"{net[0]:9.2f} {net[1]:8.2f} {peak / shell[2]:6.2f}")

# The goals of a one-shot command's start: `select 1` at most 1.6 times the shell's wall time (the
# harness's share in both) and a peak of at most 9 MiB.
for name in commands:
    if not name.startswith("cobblemere run-query"):
        continue
    ratio, peak = median(name, 0) / shell[0], median(name, 2)
    print(f"goal {name}: wall× {ratio:.2f} {'≤' if ratio <= 1.6 else '>'} 1.60, peak {peak:.1f} MiB "
          f"{'≤' if peak <= 9 else '>'} 9 MiB")
