#!/usr/bin/env python3
"""Checks the folders' include graph: which source folder includes which.

Every `#include "folder/name.h"` between the source folders is an edge. The
graph must have no cycle, and neither calc/ nor window_kit/ may include
shell/ (they lie below every window). Prints the graph and exits 1 on a
fault. Usage: check_layers.py SOURCE_DIR
"""

import re
import sys
from pathlib import Path

SOURCE_FOLDERS = ("calc", "access", "window_kit", "calc_windows", "info", "shell", "batch")
BELOW_SHELL = ("calc", "window_kit")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)


def include_graph(top):
    graph = {}
    for folder in SOURCE_FOLDERS:
        path = top / folder
        if not path.is_dir():
            continue
        edges = graph.setdefault(folder, set())
        for source in path.rglob("*"):
            if source.suffix not in (".h", ".cpp"):
                continue
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                if included != folder and included in SOURCE_FOLDERS:
                    edges.add(included)
    return graph


def find_cycle(graph):
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return path + [node, nxt]
            if nxt not in state:
                cycle = visit(nxt, path + [node])
                if cycle:
                    return cycle
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node, [])
            if cycle:
                return cycle[cycle.index(cycle[-1]):]
    return None


def main():
    graph = include_graph(Path(sys.argv[1]))
    for folder, edges in sorted(graph.items()):
        print(f"{folder} -> {', '.join(sorted(edges)) or '(nothing)'}")
    faults = []
    cycle = find_cycle(graph)
    if cycle:
        faults.append("include cycle: " + " -> ".join(cycle))
    for folder in BELOW_SHELL:
        if "shell" in graph.get(folder, ()):
            faults.append(f"{folder}/ includes shell/")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
