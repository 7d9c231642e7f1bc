#!/usr/bin/env python3
"""Judges the library list the configure step writes (library-layers.txt).

Fails when the project's libraries link in a circle, when a folder of the
editor side (editor/, media/, production/, graphics/) holds the sources of more
than one static or shared library, or when more than 15 source files stand
directly in editor/.
"""
import os
import re
import sys

EDITOR_SIDE = ("editor", "media", "production", "graphics")
MOST_FILES_IN_EDITOR = 15


def read(path):
    libraries, links, sources = {}, {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, name, *rest = line.rstrip("\n").split("\t")
            if kind == "library":
                libraries[name] = (rest[0], rest[1])
                links.setdefault(name, set())
                sources.setdefault(name, [])
            elif kind == "link":
                # Generator expressions wrap names: $<LINK_ONLY:x>, $<TARGET_OBJECTS:x>.
                for word in re.findall(r"[A-Za-z_][A-Za-z0-9_:.+-]*", rest[0]):
                    links.setdefault(name, set()).add(word)
            elif kind == "source":
                sources.setdefault(name, []).append(rest[0])
    return libraries, links, sources


def cycles(libraries, links):
    graph = {name: sorted(n for n in links.get(name, ()) if n in libraries and n != name)
             for name in libraries}
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main(listing, top):
    libraries, links, sources = read(listing)
    faults = []
    for group in cycles(libraries, links):
        faults.append("libraries link in a circle: " + " -> ".join(group))
    owners = {}
    for name, (kind, folder) in libraries.items():
        if kind not in ("STATIC_LIBRARY", "SHARED_LIBRARY"):
            continue
        for source in sources[name]:
            if source.startswith("$<") or not source.endswith((".cpp", ".c")):
                continue
            path = source if os.path.isabs(source) else os.path.join(folder, source)
            where = os.path.relpath(os.path.dirname(os.path.normpath(path)), top)
            if where.split(os.sep)[0] in EDITOR_SIDE:
                owners.setdefault(where, set()).add(name)
    for where, names in sorted(owners.items()):
        if len(names) > 1:
            faults.append(f"{where}/ holds the sources of {len(names)} libraries: {', '.join(sorted(names))}")
    direct = [f for f in os.listdir(os.path.join(top, "editor")) if f.endswith((".cpp", ".h"))]
    if len(direct) > MOST_FILES_IN_EDITOR:
        faults.append(f"{len(direct)} source files stand directly in editor/ (at most {MOST_FILES_IN_EDITOR})")
    for fault in faults:
        print(fault)
    print(f"{len(libraries)} libraries, {len(owners)} folders of the editor side, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
