#!/usr/bin/env python3
"""Checks that the core and the fuzz targets also compile with clang (syntax only).

GCC builds the tests, clang builds the fuzz targets (fuzz/run-all) over the Qt-free core: code one
accepts and the other refuses (a structured binding captured by a lambda, say) must not reach
main. Reads the build's compile_commands.json and runs `clang++ -fsyntax-only` with the same
defines and include paths on every translation unit of the Qt-free core libraries and on
fuzz/*.cpp, which is what the fuzz build compiles. Screens, tests and benchmarks are left out:
clang builds none of them, and parsing Qt's and GoogleTest's headers would cost CI minutes.
Usage: clang_syntax_check.py <build dir> [jobs]
"""
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

# GCC-only or output-related arguments, with the number of values each takes.
DROP = {"-o": 1, "-c": 0, "-MD": 0, "-MT": 1, "-MF": 1, "-fpch-preprocess": 0, "-Winvalid-pch": 0}


def clang_arguments(clang, command):
    words = shlex.split(command)[1:]
    kept, i = [clang, "-fsyntax-only", "-w"], 0
    while i < len(words):
        word = words[i]
        if word in DROP:
            i += 1 + DROP[word]
            continue
        # The precompiled header is GCC's; its text is only a shortcut for includes every file makes.
        if word == "-include" and i + 1 < len(words) and words[i + 1].endswith("cmake_pch.hxx"):
            i += 2
            continue
        kept.append(word)
        i += 1
    return kept


def check(entry, clang):
    arguments = clang_arguments(clang, entry["command"]) + [entry["file"]]
    run = subprocess.run(arguments, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], run.returncode, run.stderr


def main():
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    clang = shutil.which("clang++")
    if not clang:
        print("clang++ not found (scripts/install-deps installs it)", file=sys.stderr)
        return 1
    entries, seen = [], set()
    for entry in json.load(open(os.path.join(build, "compile_commands.json"), encoding="utf-8")):
        # The core's libraries only (their objects go to CMakeFiles/cm_<module>.dir): the tests and
        # benchmarks are GCC's alone.
        if "-DQT_CORE_LIB" in entry["command"] or " -o CMakeFiles/cm_" not in entry["command"]:
            continue
        if entry["file"] not in seen and entry["file"].endswith((".cpp", ".cxx", ".cc")) and os.path.exists(entry["file"]):
            seen.add(entry["file"])
            entries.append(entry)
    if not entries:
        print("no Qt-free translation units in compile_commands.json", file=sys.stderr)
        return 1
    # The fuzz targets are built with a core library's flags and the fuzz folder's own headers.
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    fuzz = os.path.join(source, "fuzz")
    core = entries[0]
    for name in sorted(os.listdir(fuzz)):
        if name.endswith(".cpp"):
            entries.append({"directory": core["directory"], "file": os.path.join(fuzz, name),
                            "command": core["command"] + " -I" + shlex.quote(fuzz)})
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for file, status, errors in pool.map(lambda e: check(e, clang), entries):
            if status != 0:
                failed += 1
                print(f"clang refuses {file}:\n{errors}", file=sys.stderr)
    print(f"{len(entries)} translation units, {failed} refused by clang")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
