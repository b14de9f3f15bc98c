#!/usr/bin/env python3
"""A command's start with a large settings store beside one with an empty store.

Writes a 16 MB standard.json of 580,727 small keys (as the settings window would save it,
indented), with one bookmarked folder in the application-group store, in a private HOME and XDG
folders; then runs `cobblemere list-folders` with that store and with an empty one, interleaved,
each process alone under /usr/bin/time. Per store: the median wall time and the median peak
resident set (/usr/bin/time %M); the goal is a start with the large store under 0.5 s and under
100 MiB. The command must list the folder and leave the store as it was (compared byte for byte
after the runs), or the figures mean nothing. Exits 1 when the goal is missed.

Usage: bench/scripts/large_settings_store_start.py [--runs N (default 9)] [BINARY]
(default build/bench/cobblemere; measure a release build)
"""
import base64
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

arguments = sys.argv[1:]
runs = 9
if arguments[:1] == ["--runs"]:
    runs = int(arguments[1])
    arguments = arguments[2:]
binary = os.path.realpath(arguments[0] if arguments else "build/bench/cobblemere")
keys = 580727
goal_seconds, goal_mib = 0.5, 100.0

scratch = tempfile.mkdtemp(prefix="cm_large_store_")
try:
    homes = {}
    for kind in ("empty", "large"):
        env = dict(os.environ)
        root = os.path.join(scratch, kind)
        places = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data", "XDG_CACHE_HOME": "cache",
                  "XDG_DOCUMENTS_DIR": "documents", "XDG_RUNTIME_DIR": "run"}
        for variable, name in places.items():
            env[variable] = os.path.join(root, name)
            os.makedirs(env[variable], mode=0o700)
        homes[kind] = env
    folder = os.path.join(scratch, "folder")
    os.makedirs(folder)
    info = os.stat(folder)
    record = json.dumps({"path": folder, "device": info.st_dev, "inode": info.st_ino}, separators=(",", ":"))
    group = {"ExternalFiles": [{"$data": base64.b64encode(record.encode()).decode()}]}
    for kind, env in homes.items():
        store = os.path.join(env["XDG_CONFIG_HOME"], "cobblemere")
        os.makedirs(store)
        with open(os.path.join(store, "group.com.lumenfold.Cobblemere-iOS.json"), "w") as f:
            json.dump(group, f)
        with open(os.path.join(store, "standard.json"), "w") as f:
            if kind == "empty":
                f.write("{}\n")
            else:
                f.write("{\n" + ",\n".join(f'  "Key{i:07d}": "v{i:07d}"' for i in range(keys)) + "\n}\n")
    large = os.path.join(homes["large"]["XDG_CONFIG_HOME"], "cobblemere", "standard.json")
    size = os.path.getsize(large)
    with open(large, "rb") as f:
        before = hashlib.sha256(f.read()).hexdigest()

    for kind, env in homes.items():
        listed = subprocess.run([binary, "list-folders"], env=env, capture_output=True, text=True)
        # The store must be read, not refused (a store over 16 MiB would be).
        if listed.returncode != 0 or listed.stdout.strip() != folder or listed.stderr:
            sys.exit(f"list-folders ({kind} store) printed {listed.stdout!r} {listed.stderr!r}, not {folder}")

    peakFile = os.path.join(scratch, "peak")
    figures = {kind: [] for kind in homes}
    devnull = os.open(os.devnull, os.O_WRONLY)
    for _ in range(runs):
        for kind, env in homes.items():
            command = ["/usr/bin/time", "-f", "%M", "-o", peakFile, binary, "list-folders"]
            start = time.perf_counter_ns()
            pid = os.posix_spawn("/usr/bin/time", command, env, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
            _, status, _ = os.wait4(pid, 0)
            wall = (time.perf_counter_ns() - start) / 1e9
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"list-folders ({kind} store) failed")
            with open(peakFile) as f:
                figures[kind].append((wall, int(f.read().split()[-1]) / 1024))
    with open(large, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != before:
            sys.exit("the command changed the settings store")
    left = sorted(os.listdir(os.path.dirname(large)))
    if left != ["group.com.lumenfold.Cobblemere-iOS.json", "standard.json"]:
        sys.exit(f"the command left {left} in the settings folder")
finally:
    shutil.rmtree(scratch)

print(f"load {' '.join(open('/proc/loadavg').read().split()[:3])}; {runs} interleaved runs each; medians")
print(f"large store: {size / 1e6:.1f} MB, {keys} keys")
print(f"{'store':8} {'wall_s':>7} {'peak_MiB':>8}")
met = True
for kind in homes:
    wall = statistics.median(run[0] for run in figures[kind])
    peak = statistics.median(run[1] for run in figures[kind])
    print(f"{kind:8} {wall:7.3f} {peak:8.1f}")
    if kind == "large" and (wall >= goal_seconds or peak >= goal_mib):
        met = False
print(f"goal (large store): under {goal_seconds} s and under {goal_mib:.0f} MiB: {'met' if met else 'missed'}")
sys.exit(0 if met else 1)
