#!/usr/bin/env python3
"""Checks that the harness's source folders include each other in one direction only.

Each folder under src/ is a layer; a file may include its own folder and the folders below it in
LAYERS, never one above, so that no two folders depend on each other. The files directly in src/
(the wiring) may include everything; the public headers under include/ may include no source
folder at all.

    check_include_layers.py HARNESS_DIR

Prints every offending include and exits with 1, or exits with 0 when the graph is clean.
"""
import pathlib
import re
import sys

# Lowest first: a layer sees only the layers before it.
LAYERS = [
    "base",       # the result and error types every layer returns
    "text",       # quoting, escaping, UTF-8, numbers
    "platform",   # the operating system
    "checks",     # the reports of the expression checks and matchers
    "events",     # what a run says: records, events, outcome rules, the verdict
    "cli",        # the command line's syntax
    "plan",       # command line + environment -> the run plan
    "selection",  # which tests, in which order
    "capture",    # a running test: its output, its noted failures, the signals that stop it
    "failure",    # failure reports, crash hooks
    "running",    # threads, one test, the schedule
    "report",     # reporters and the fan-out
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.MULTILINE)


def main(harness_dir: pathlib.Path) -> int:
    source = harness_dir / "src"
    rank = {name: index for index, name in enumerate(LAYERS)}
    problems = []
    edges = set()
    folders = {p.name for p in source.iterdir() if p.is_dir()}
    for unknown in sorted(folders - set(LAYERS)):
        problems.append(f"src/{unknown}/ is not a known layer; add it to LAYERS")
    files = sorted(p for folder in ("include", "src") for p in (harness_dir / folder).rglob("*")
                   if p.suffix in (".hpp", ".cpp"))
    for path in files:
        relative = path.relative_to(harness_dir)
        parts = relative.parts
        if parts[0] == "include":
            own = None  # public headers
        elif parts[0] == "src" and len(parts) > 2:
            own = parts[1]
        else:
            continue  # the wiring in src/, and the tests
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if included not in rank:
                continue
            if own is None:
                problems.append(f"{relative}: a public header includes src/{included}/")
            elif included != own:
                edges.add((own, included))
                if rank[included] > rank[own]:
                    problems.append(
                        f"{relative}: {own}/ includes {included}/, a layer above it")
    for own, included in sorted(edges):
        if (included, own) in edges and own < included:
            problems.append(f"{own}/ and {included}/ include each other")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{len(files)} files, {len(edges)} folder dependencies, all downward")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
