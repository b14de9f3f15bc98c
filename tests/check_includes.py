#!/usr/bin/env python3
"""Holds every #include under src/ to the module table of CMakeLists.txt.

Fails on: a Qt header or a ui/ header included from a core (non-ui) file; an include of a module
the including library does not link (core: its core dependencies, transitively; screens: also the
screens of its screen dependencies, transitively, and the UI layer); a cycle between folders.
Usage: check_includes.py <source dir>
"""
import os
import re
import sys

ALWAYS_UI = {"platform", "foundation"}  # every screen library links the UI layer and the controls
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def read_table(root):
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    block = re.search(r"set\(CM_MODULES\n(.*?)\n\)", text, re.S).group(1)
    table = {}
    for entry in re.findall(r'"([^"]*)"', block):
        name, core, screens = (entry.split("|") + ["", ""])[:3]
        table[name] = (set(core.split()), set(screens.split()))
    return table


def closure(start, edges):
    seen, todo = set(), list(start)
    while todo:
        m = todo.pop()
        if m in seen:
            continue
        seen.add(m)
        todo.extend(edges.get(m, ()))
    return seen


def is_ui_path(parts):
    return "ui" in parts[1:-1]


def main(root):
    table = read_table(root)
    core_edges = {m: deps for m, (deps, _) in table.items()}
    screen_edges = {m: deps for m, (_, deps) in table.items()}
    problems = []
    folder_edges = {}

    def allowed(module, ui):
        cores = closure({module} | core_edges.get(module, set()), core_edges)
        if not ui:
            return cores, set()
        screens = closure({module} | ALWAYS_UI | screen_edges.get(module, set()), screen_edges)
        cores |= closure(screens | ALWAYS_UI, core_edges)
        return cores, screens

    src = os.path.join(root, "src")
    for folder, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, src)
            parts = rel.split(os.sep)
            if len(parts) < 2:
                continue  # main.cpp links everything
            module, ui = parts[0], is_ui_path(parts)
            if module not in table:
                problems.append(f"{rel}: folder '{module}' is not in the module table")
                continue
            cores, screens = allowed(module, ui)
            for kind, name in INCLUDE.findall(open(path, encoding="utf-8").read()):
                target = name.split("/")
                if kind == "<":
                    if not ui and re.match(r"Q[A-Za-z]", target[0]):
                        problems.append(f"{rel}: core file includes Qt header <{name}>")
                    continue
                if len(target) < 2 or target[0] not in table:
                    continue
                t_module, t_ui = target[0], is_ui_path(target)
                if t_module != module:
                    folder_edges.setdefault(module, set()).add(t_module)
                if t_ui and not ui:
                    problems.append(f"{rel}: core file includes screen header \"{name}\"")
                elif t_ui and t_module not in screens:
                    problems.append(f"{rel}: includes \"{name}\" but {module}'s screens do not depend on {t_module}'s")
                elif not t_ui and t_module not in cores:
                    what = "screens" if ui else "core"
                    problems.append(f"{rel}: includes \"{name}\" but {module}'s {what} do not depend on {t_module}")

    # Cycles between folders, whatever the table says.
    state = {}

    def visit(m, stack):
        state[m] = 1
        for n in sorted(folder_edges.get(m, ())):
            if state.get(n) == 1:
                cycle = stack[stack.index(n):] + [n]
                problems.append("cycle between folders: " + " -> ".join(cycle))
            elif n not in state:
                visit(n, stack + [n])
        state[m] = 2

    for m in sorted(folder_edges):
        if m not in state:
            visit(m, [m])

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
