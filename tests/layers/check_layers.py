#!/usr/bin/env python3
"""Checks the house: every source folder is one library or one program, and
each links and includes only the folders below it.

Usage: check_layers.py SOURCE_DIR FOLDER... (the source folders from the
bottom up, as the top CMakeLists.txt lists them)

- Each folder's CMakeLists.txt declares exactly one target, through
  kalventa_folder_library, kalventa_window_library or kalventa_folder_program;
  the top folder may add one program, the program's entry. Nothing declares a
  target by hand (add_library, add_executable, qt_add_executable).
- Every `#include "folder/name.h"` of another source folder, and every
  project library a folder links, is of a folder listed before it: the
  include graph and the link graph point downward only, so neither has a
  cycle.
- Every top-level folder that holds C++ sources, but for tests/, is listed.
- The file pieces live in files/ alone: no source includes the headers they
  were once in (MOVED_HEADERS), and none outside files/ defines one of them
  (FILE_PIECES: files, byte streams, file errors, a path's folder, making
  folders, a quoted name); tests may model them independently.

Prints the graphs and exits 1 on a fault.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)
FOLDER_TARGET = re.compile(
    r"^\s*(kalventa_folder_library|kalventa_window_library|kalventa_folder_program)\(\s*([\w-]+)",
    re.MULTILINE)
HAND_MADE_TARGET = re.compile(r"^\s*(add_library|add_executable|qt_add_executable)\s*\(", re.MULTILINE)
LINKS = re.compile(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", re.MULTILINE)
PROJECT_LIBRARY = re.compile(r"\bkalventa_[a-z_]+\b")
NOT_A_FOLDER_LIBRARY = {"kalventa_compile_settings"}

# Headers whose pieces moved into the file layer, and where they are now.
MOVED_HEADERS = {
    "tables/table_files.h": "files/input_file.h, files/output_file.h",
    "tables/quoted.h": "files/quoted.h",
    "tables/memory_streams.h": "files/byte_streams.h",
}
# Definitions that belong to the file layer: a class or a function of that
# name defined (with a body) anywhere else is a second copy.
FILE_PIECES = re.compile(
    r"^\s*(?:class|struct)\s+(FileError|InputFile|OutputFile|ByteSource|ByteSink|MemorySource|MemorySink)\b[^;]*$"
    r"|^(?:[\w:<>&*]+[ \t]+)+(?:\w+::)*(folder_of|make_folders?|quoted)\s*\([^;]*\)\s*(?:const\s*)?$",
    re.MULTILINE)


def targets_of(top, folders, faults):
    """The targets each folder declares: {folder: [(kind, name), ...]}."""
    targets = {}
    for folder in folders:
        cmake = (top / folder / "CMakeLists.txt").read_text(encoding="utf-8")
        targets[folder] = FOLDER_TARGET.findall(cmake)
        for made in HAND_MADE_TARGET.findall(cmake):
            faults.append(f"{folder}/CMakeLists.txt declares a target with {made}")
    library_folders = [f for f in folders if any(k != "kalventa_folder_program" for k, _ in targets[f])]
    top_folder = library_folders[-1] if library_folders else None
    for folder, declared in targets.items():
        libraries = [name for kind, name in declared if kind != "kalventa_folder_program"]
        programs = [name for kind, name in declared if kind == "kalventa_folder_program"]
        entry_allowed = 1 if (not libraries or folder == top_folder) else 0
        if not declared or len(libraries) > 1 or len(programs) > entry_allowed:
            faults.append(f"{folder}/ declares {', '.join(n for _, n in declared) or 'no target'}: "
                          "a folder is one library or one program")
    return targets


def link_graph(top, folders, targets):
    owner = {name: folder for folder, declared in targets.items() for _, name in declared}
    graph = {}
    for folder in folders:
        edges = graph.setdefault(folder, set())
        cmake = (top / folder / "CMakeLists.txt").read_text(encoding="utf-8")
        for _, linked in LINKS.findall(cmake):
            for library in PROJECT_LIBRARY.findall(linked):
                if library in NOT_A_FOLDER_LIBRARY:
                    continue
                edges.add(owner.get(library, f"?{library}"))
        edges.discard(folder)
    return graph


def include_graph(top, folders):
    graph = {}
    for folder in folders:
        edges = graph.setdefault(folder, set())
        for source in (top / folder).rglob("*"):
            if source.suffix not in (".h", ".cpp"):
                continue
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                if included != folder and included in folders:
                    edges.add(included)
    return graph


def upward_edges(graph, folders, what, faults):
    rank = {folder: i for i, folder in enumerate(folders)}
    for folder, edges in graph.items():
        for edge in sorted(edges):
            if edge not in rank:
                faults.append(f"{folder}/ {what} {edge}, which is no folder's library")
            elif rank[edge] >= rank[folder]:
                faults.append(f"{folder}/ {what} {edge}/, which is not below it")


def unlisted_folders(top, folders, faults):
    for path in sorted(top.iterdir()):
        if not path.is_dir() or path.name.startswith(".") or path.name.startswith("build"):
            continue
        if path.name in folders or path.name == "tests":
            continue
        if any(p.suffix in (".cpp", ".h") for p in path.rglob("*")):
            faults.append(f"{path.name}/ holds C++ sources but is not a source folder")


def file_pieces_elsewhere(top, folders, faults):
    for folder in folders + ["tests"]:
        for source in sorted((top / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            text = source.read_text(encoding="utf-8")
            where = source.relative_to(top)
            for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.MULTILINE):
                if included in MOVED_HEADERS:
                    faults.append(f"{where} includes {included}, whose pieces are in {MOVED_HEADERS[included]}")
            # Tests keep models of their own, written independently.
            if folder in ("files", "tests"):
                continue
            for match in FILE_PIECES.finditer(text):
                name = match.group(1) or match.group(2)
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{where}:{line} defines {name}, a piece of the file layer (files/)")


def main():
    top, folders = Path(sys.argv[1]), sys.argv[2:]
    faults = []
    targets = targets_of(top, folders, faults)
    links = link_graph(top, folders, targets)
    includes = include_graph(top, folders)
    print("folder: targets | links | includes")
    for folder in folders:
        names = ", ".join(name for _, name in targets[folder])
        print(f"{folder}: {names} | {', '.join(sorted(links[folder])) or '-'} | "
              f"{', '.join(sorted(includes[folder])) or '-'}")
    upward_edges(links, folders, "links", faults)
    upward_edges(includes, folders, "includes", faults)
    unlisted_folders(top, folders, faults)
    file_pieces_elsewhere(top, folders, faults)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
