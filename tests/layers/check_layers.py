#!/usr/bin/env python3
"""Holds app/ and update/ to their layers (app/layers.txt), the engine to its
floors (engine/layers.txt), and the build's target graph free of cycles.

Includes are flat ("CVxClient.h") and found through each target's include
folders, so an include names a file of app/, update/ or platform/ by its
name (or by the end of its path); ui_<form>.h names the folder of <form>.ui.
The engine's includes name a file by its path below engine/ ("core/CNode.h")
and platform's by its name. An include is looked up as the compiler looks it
up: a quoted one first in the including file's own folder ("../scene/X.h"
from engine/core is engine/scene/X.h), then, as an angle-bracket one
(<scene/X.h>), in the include folders. Each target names its own folders
(the engine names engine/), so every folder of a table's tree is taken as
an include folder; the tree's headers have names of their own, so this
finds the file the compiler takes. Each table is checked over its own folders:
includes that name no file of them (Qt, the engine from app/, the system)
are outside that table's check. The target graph is the file the build
writes at configure time (cmake/TargetGraph.cmake): one line
"<target> <target it links>" per edge.

Ends with 0 when both hold, 1 with one line per fault otherwise.
"""

import argparse
import os
import posixpath
import re
import sys

# Each table and the folders it holds.
PROGRAM_SCANNED = ("app", "update", "platform")
ENGINE_SCANNED = ("engine", "platform")
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def read_layers(path):
    """[(folder, rank)] in table order; rank 0 is the lowest line."""
    ranks = {}
    faults = []
    rank = 0
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            for folder in line:
                if folder in ranks:
                    faults.append(f"{path}: {folder} is named twice")
                ranks[folder] = rank
            rank += 1
    return ranks, faults


def owner(folder, ranks):
    """The table's folder that `folder` is or lies in (longest match)."""
    best = None
    for name in ranks:
        if folder == name or folder.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def source_files(root, scanned):
    files = []
    for top in scanned:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return sorted(files)


def check_includes(root, ranks, scanned):
    faults = []
    files = source_files(root, scanned)
    known = set(files)
    by_name = {}
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)
    include_folders = set()
    for path in files:
        folder = posixpath.dirname(path)
        while folder and folder not in include_folders:
            include_folders.add(folder)
            folder = posixpath.dirname(folder)

    def resolved(folder, include):
        """`include` looked up in `folder`; None when it leaves the tree."""
        path = posixpath.normpath(posixpath.join(folder, include))
        return None if path == ".." or path.startswith("../") else path

    def targets_of(path, include, quoted):
        if quoted:
            local = resolved(posixpath.dirname(path), include)
            if local in known:
                return [local]
        found = sorted({p for p in (resolved(folder, include) for folder in include_folders) if p in known})
        name = posixpath.basename(include)
        if not found and name.startswith("ui_") and name.endswith(".h"):
            found = by_name.get(name[3:-2] + ".ui", [])
        return found

    for path in files:
        if not path.endswith(SOURCE_ENDINGS):
            continue
        home = owner(os.path.dirname(path), ranks)
        if home is None:
            faults.append(f"{path}: its folder is not in the layer table")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted = match.group(1) is not None
                found = targets_of(path, match.group(1) if quoted else match.group(2), quoted)
                if not found:
                    continue
                allowed = []
                for target in found:
                    there = owner(os.path.dirname(target), ranks)
                    if there == home or (there is not None and ranks[there] < ranks[home]):
                        allowed.append(target)
                if not allowed:
                    faults.append(f"{path}:{number}: includes {found[0]} ({owner(os.path.dirname(found[0]), ranks)}),"
                                  f" which is not below {home}")
    return faults


def cycles(edges):
    """The strongly connected components with more than one target, or with
    a target that links itself (Tarjan, iterative)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index = {}
    low = {}
    on_stack = set()
    stack = []
    found = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1 or node in graph[node]:
                    found.append(sorted(component))
    return found


def check_targets(path):
    edges = []
    try:
        with open(path, encoding="utf-8") as graph:
            for line in graph:
                parts = line.split()
                if len(parts) == 2:
                    edges.append((parts[0], parts[1]))
    except OSError as error:
        return [f"{path}: cannot read the target graph ({error.strerror})"]
    if not edges:
        return [f"{path}: no targets linking targets (is it the build's graph?)"]
    return [f"targets link each other in a loop: {' '.join(c)}" for c in cycles(edges)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--layers", help="the program's layer table (default: <source>/app/layers.txt)")
    parser.add_argument("--engine-layers", help="the engine's table (default: <source>/engine/layers.txt)")
    parser.add_argument("--targets", help="the build's target graph file")
    args = parser.parse_args()

    faults = []
    for table, scanned in ((args.layers or os.path.join(args.source, "app", "layers.txt"), PROGRAM_SCANNED),
                           (args.engine_layers or os.path.join(args.source, "engine", "layers.txt"), ENGINE_SCANNED)):
        ranks, table_faults = read_layers(table)
        faults += table_faults
        faults += check_includes(args.source, ranks, scanned)
    if args.targets:
        faults += check_targets(args.targets)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} fault(s)")
        return 1
    print("layers: every include points down, no target loops")
    return 0


if __name__ == "__main__":
    sys.exit(main())
