#!/usr/bin/env python3
"""Judges the library list the configure step writes (library-layers.txt).

Fails when the project's libraries link in a circle, when a folder of the
editor side (editor/, graphics/) holds the sources of more than one static or
shared library, when more than 15 source files stand directly in editor/, or
when an include runs upwards: between top-level folders against LAYERS, or
between the editor's folders from a library's folder (its tests included) into
the folder of a library it does not reach through its links.
"""
import os
import re
import sys

EDITOR_SIDE = ("editor", "graphics")
MOST_FILES_IN_EDITOR = 15
# The top-level folders from the bottom up: each includes only those before it.
# data/, bench/ and fuzz/ stand over all of them and are not judged.
LAYERS = ("base", "platform", "dvd", "imaging", "render3d", "appbase", "engine",
          "graphics", "tools", "editor")
SOURCE_ENDINGS = (".cpp", ".c", ".h", ".hpp", ".inl")
# The editor's folders from the bottom up, one library each (the filter plug-ins
# are modules loaded by name; the program and its tests stand in editor/ itself).
EDITOR_LAYERS = ("editor/shell", "editor/plugins", "editor/project", "editor/media",
                 "editor/production", "editor/timeline", "editor/media/videopanel",
                 "editor/frame", "editor/media/filters", "editor")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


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


def closure(libraries, links):
    """Every library each library reaches through its links."""
    reach = {}

    def visit(name, seen):
        for n in links.get(name, ()):
            if n in libraries and n not in seen:
                seen.add(n)
                visit(n, seen)
        return seen

    for name in libraries:
        reach[name] = visit(name, set())
    return reach


def outside_tests(where):
    return "tests" not in where.split(os.sep)


def folder_owners(libraries, sources, top,
                  kinds=("STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY"), keep=outside_tests):
    """The folder (relative to top) of each compiled source of a library of the given
    kinds, with its library; only folders that keep() accepts."""
    owners = {}
    for name, (kind, folder) in libraries.items():
        if kind not in kinds:
            continue
        for source in sources[name]:
            if source.startswith("$<") or not source.endswith((".cpp", ".c")):
                continue
            path = source if os.path.isabs(source) else os.path.join(folder, source)
            where = os.path.relpath(os.path.dirname(os.path.normpath(path)), top)
            if keep(where):
                owners.setdefault(where, set()).add(name)
    return owners


def owner_of(folder, owners):
    """The libraries of a folder, or of the nearest folder above it that has one:
    a tests/ folder belongs to the library beside it."""
    while folder and folder != ".":
        if folder in owners:
            return owners[folder]
        folder = os.path.dirname(folder)
    return set()


def editor_layer(folder):
    """The rank in EDITOR_LAYERS of the editor folder that holds a path."""
    best = None
    for i, name in enumerate(EDITOR_LAYERS):
        if folder == name or folder.startswith(name + "/"):
            if best is None or len(name) > len(EDITOR_LAYERS[best]):
                best = i
    return best


def upward_includes(libraries, links, sources, top):
    faults = []
    owners = folder_owners(libraries, sources, top)
    reach = closure(libraries, links)
    rank = {name: i for i, name in enumerate(LAYERS)}
    for layer in LAYERS:
        for root, dirs, files in os.walk(os.path.join(top, layer)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(root, f)
                here = os.path.relpath(root, top)
                with open(path, encoding="utf-8", errors="replace") as text:
                    included = INCLUDE.findall(text.read())
                mine = None
                for inc in included:
                    first = inc.split("/")[0]
                    if "/" not in inc or first not in rank:
                        continue
                    shown = os.path.relpath(path, top)
                    if rank[first] > rank[layer]:
                        faults.append(f"{shown} includes {inc}: {first}/ stands above {layer}/")
                        continue
                    if layer != "editor" or first != "editor":
                        continue
                    below, above = editor_layer(here), editor_layer(os.path.dirname(inc))
                    if below is not None and above is not None and above > below:
                        faults.append(f"{shown} includes {inc}: {EDITOR_LAYERS[above]}/ "
                                      f"stands above {EDITOR_LAYERS[below]}/")
                        continue
                    if "tests" in here.split(os.sep):
                        continue
                    if mine is None:
                        mine = owner_of(here, owners)
                    theirs = owner_of(os.path.dirname(os.path.normpath(inc)), owners)
                    if not mine or not theirs or mine & theirs:
                        continue
                    if not any(t in reach[m] for m in mine for t in theirs):
                        faults.append(f"{shown} includes {inc}: {', '.join(sorted(mine))} "
                                      f"does not link {', '.join(sorted(theirs))}")
    return faults


def main(listing, top):
    libraries, links, sources = read(listing)
    faults = []
    for group in cycles(libraries, links):
        faults.append("libraries link in a circle: " + " -> ".join(group))
    owners = folder_owners(libraries, sources, top, kinds=("STATIC_LIBRARY", "SHARED_LIBRARY"),
                           keep=lambda where: where.split(os.sep)[0] in EDITOR_SIDE)
    for where, names in sorted(owners.items()):
        if len(names) > 1:
            faults.append(f"{where}/ holds the sources of {len(names)} libraries: {', '.join(sorted(names))}")
    faults.extend(upward_includes(libraries, links, sources, top))
    direct = [f for f in os.listdir(os.path.join(top, "editor")) if f.endswith((".cpp", ".h"))]
    if len(direct) > MOST_FILES_IN_EDITOR:
        faults.append(f"{len(direct)} source files stand directly in editor/ (at most {MOST_FILES_IN_EDITOR})")
    for fault in faults:
        print(fault)
    print(f"{len(libraries)} libraries, {len(owners)} folders of the editor side, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
