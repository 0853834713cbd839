#!/usr/bin/env python3
"""Checks that the source tree's layers only point down.

  check.py --source DIR [--rules FILE] [--links FILE]

Reads every #include of the files below the folders the rules name
(tools/layers/rules.txt) and reports one that reaches a folder its layer
may not include from; an allowed file is the only exception, and an
exception that no longer matches anything is reported too. With --links, also
reads the libraries' link graph (one line a library: "name: dependency..."),
as cmake/Layers.cmake writes it from the build, and reports every cycle.
Exit status 0 when the tree is clean, 1 with the faults listed.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".inl")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


class Rules:
    def __init__(self):
        self.forbid = {}  # folder -> set of folders it may not include from
        self.allow = {}   # (file, folder) -> reason


def read_rules(path):
    rules = Rules()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "forbid" and len(words) >= 3:
                rules.forbid.setdefault(words[1].strip("/"), set()).update(
                    w.strip("/") for w in words[2:])
            elif words[0] == "allow" and len(words) >= 4:
                rules.allow[(words[1], words[2].strip("/"))] = " ".join(words[3:])
            else:
                raise ValueError("%s:%d: not a rule: %s" % (path, number, line.strip()))
    return rules


def top_folder(path):
    return path.split("/", 1)[0]


def check_includes(source, rules):
    """The faults of the tree's includes, as lines of text."""
    faults = []
    used = set()
    for folder in sorted(rules.forbid):
        root = os.path.join(source, folder)
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, source).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE_RE.match(line)
                        if not m:
                            continue
                        target = top_folder(m.group(1))
                        if target not in rules.forbid[folder]:
                            continue
                        if (rel, target) in rules.allow:
                            used.add((rel, target))
                            continue
                        faults.append("%s:%d: %s/ includes %s (%s/ may not include from %s/)"
                                      % (rel, number, folder, m.group(1), folder, target))
    for key in sorted(set(rules.allow) - used):
        faults.append("%s: allowed to include from %s/, but no longer does: "
                      "take the exception out of the rules" % key)
    return faults


def read_links(path):
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if ":" not in line:
                continue
            name, deps = line.split(":", 1)
            graph.setdefault(name.strip(), set()).update(deps.split())
    # Only edges between the libraries listed count.
    return {name: sorted(d for d in deps if d in graph and d != name)
            for name, deps in graph.items()}


def cycles(graph):
    """The strongly connected components of more than one library, each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(root):
        # Tarjan's algorithm without recursion: a stack of (node, next edge).
        work = [(root, 0)]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edge = work[-1]
            deps = graph.get(node, [])
            if edge < len(deps):
                work[-1] = (node, edge + 1)
                dep = deps[edge]
                if dep not in index:
                    index[dep] = low[dep] = counter[0]
                    counter[0] += 1
                    stack.append(dep)
                    on_stack.add(dep)
                    work.append((dep, 0))
                elif dep in on_stack:
                    low[node] = min(low[node], index[dep])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))

    for name in sorted(graph):
        if name not in index:
            visit(name)
    return sorted(found)


def check_links(path):
    return ["link cycle: %s" % " <-> ".join(c) for c in cycles(read_links(path))]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True, help="the source tree's root")
    parser.add_argument("--rules", default=os.path.join(here, "rules.txt"))
    parser.add_argument("--links", help="the link graph the build wrote")
    args = parser.parse_args(argv)
    faults = check_includes(args.source, read_rules(args.rules))
    if args.links:
        faults += check_links(args.links)
    for fault in faults:
        print(fault)
    if faults:
        print("layers: %d fault(s)" % len(faults))
        return 1
    print("layers: every include and link points down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
