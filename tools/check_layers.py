#!/usr/bin/python3
"""Fails when the project's libraries (targets named vl_*) link in a cycle.

Every library must link only libraries below it. The link graph is the one CMake
writes with --graphviz for a configured build tree:

    tools/check_layers.py build/main
    tools/check_layers.py --dot graph.dot

It also fails when src/CMakeLists.txt sets LINK_INTERFACE_MULTIPLICITY, which only
a link cycle needs, and when a test program links the program's library (vl_app),
itself or through a library such as a shared test fixture, without being a test of
the program (test_app, test_<name>_app).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

PREFIX = "vl_"
PROGRAM_LIBRARY = "vl_app"
NODE = re.compile(r'^\s*"(?P<id>[^"]+)"\s*\[\s*label\s*=\s*"(?P<label>[^"]*)"')
EDGE = re.compile(r'^\s*"(?P<src>[^"]+)"\s*->\s*"(?P<dst>[^"]+)"')


def parse_dot(dot_text):
    """The graph's node labels {id: name} and its edges [(source id, target id)]."""
    labels = {}
    edges = []
    for line in dot_text.splitlines():
        edge = EDGE.match(line)
        if edge:
            edges.append((edge["src"], edge["dst"]))
            continue
        node = NODE.match(line)
        if node:
            labels[node["id"]] = node["label"]
    return labels, edges


def read_graph(dot_text):
    """The link edges among project libraries: {library: set of libraries it links}."""
    labels, edges = parse_dot(dot_text)

    def ours(node_id):
        name = labels.get(node_id, "")
        return name.startswith(PREFIX)

    graph = {labels[n]: set() for n in labels if ours(n)}
    for src, dst in edges:
        if ours(src) and ours(dst):
            graph[labels[src]].add(labels[dst])
    return graph


def tests_linking_program(dot_text):
    """The test programs that link the program's library, themselves or through a library they
    link (a shared test fixture), but do not test the program, sorted."""
    labels, edges = parse_dot(dot_text)
    links = {}
    for src, dst in edges:
        links.setdefault(src, set()).add(dst)
    found = set()
    for node, name in labels.items():
        if not name.startswith("test_") or name.endswith("_app"):
            continue
        seen, todo = set(), [node]
        while todo:
            for dst in links.get(todo.pop(), ()):
                if dst not in seen:
                    seen.add(dst)
                    todo.append(dst)
        if any(labels.get(dst) == PROGRAM_LIBRARY for dst in seen):
            found.add(name)
    return sorted(found)


def find_cycle(graph):
    """One cycle as a list of names (first repeated at the end), or None."""
    WHITE, GREY, BLACK = 0, 1, 2
    colour = {n: WHITE for n in graph}
    for start in sorted(graph):
        if colour[start] != WHITE:
            continue
        # Iterative depth-first walk: the grey path is the current chain of links.
        path = [start]
        stack = [iter(sorted(graph[start]))]
        colour[start] = GREY
        while stack:
            nxt = next(stack[-1], None)
            if nxt is None:
                colour[path.pop()] = BLACK
                stack.pop()
                continue
            if colour[nxt] == GREY:
                return path[path.index(nxt):] + [nxt]
            if colour[nxt] == WHITE:
                colour[nxt] = GREY
                path.append(nxt)
                stack.append(iter(sorted(graph[nxt])))
    return None


def knots(graph):
    """The strongly connected groups of two or more libraries (or one linking itself), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(root):
        # Tarjan's algorithm, iterative so that a deep graph needs no deep recursion.
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.add(member)
                    if member == node:
                        break
                if len(group) > 1 or node in graph[node]:
                    found.append(sorted(group))

    for n in sorted(graph):
        if n not in index:
            visit(n)
    return sorted(found)


def multiplicity_lines(cmake_lists):
    """Lines of a CMakeLists.txt that set LINK_INTERFACE_MULTIPLICITY (comments ignored)."""
    found = []
    with open(cmake_lists, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if "LINK_INTERFACE_MULTIPLICITY" in line.split("#", 1)[0]:
                found.append(f"{cmake_lists}:{number}: {line.strip()}")
    return found


def graph_of_build_tree(build_dir):
    with tempfile.TemporaryDirectory(prefix="vl-layers-") as tmp:
        dot = os.path.join(tmp, "graph.dot")
        run = subprocess.run(["cmake", f"--graphviz={dot}", build_dir],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0 or not os.path.exists(dot):
            sys.exit(f"check_layers: cmake --graphviz failed on {build_dir}:\n{run.stderr}")
        with open(dot, encoding="utf-8") as f:
            return f.read()


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", help="a configured CMake build tree")
    parser.add_argument("--dot", help="read this graphviz file instead of running cmake")
    parser.add_argument("--source", default=os.path.dirname(here),
                        help="source tree whose src/CMakeLists.txt is checked (default: this one)")
    args = parser.parse_args(argv)
    if bool(args.build_dir) == bool(args.dot):
        parser.error("give either a build tree or --dot FILE")

    if args.dot:
        with open(args.dot, encoding="utf-8") as f:
            dot_text = f.read()
    else:
        dot_text = graph_of_build_tree(args.build_dir)

    failed = False
    graph = read_graph(dot_text)
    if not graph:
        print("check_layers: no vl_* library in the graph", file=sys.stderr)
        failed = True
    for knot in knots(graph):
        cycle = find_cycle({n: graph[n] & set(knot) for n in knot})
        print("check_layers: the libraries link in a cycle: " + " -> ".join(cycle), file=sys.stderr)
        if len(knot) > len(cycle) - 1:
            print("  every library of this group reaches every other: " + ", ".join(knot), file=sys.stderr)
        failed = True
    for line in multiplicity_lines(os.path.join(args.source, "src", "CMakeLists.txt")):
        print("check_layers: LINK_INTERFACE_MULTIPLICITY is set (only a link cycle needs it): " + line,
              file=sys.stderr)
        failed = True
    for test in tests_linking_program(dot_text):
        print(f"check_layers: {test} links {PROGRAM_LIBRARY}: only the tests of the program (test_app, "
              f"test_<name>_app) may; the others link the library they test and those below it", file=sys.stderr)
        failed = True
    if failed:
        return 1
    print(f"check_layers: {len(graph)} libraries, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
