#!/usr/bin/env python3
"""Runs one test program built as C++17 and as C++20 from the same source, with the same
arguments, and fails unless both give the same report: standard output, standard error and exit
status, byte for byte but for the times and thread ids that differ from run to run. Unlike the
golden files, the columns of the failure locations are compared too.

    compare_reports.py CXX17_PROGRAM CXX20_PROGRAM [ARGUMENT...]
"""
import difflib
import re
import subprocess
import sys

VOLATILE = [
    (re.compile(rb"finished in \d+\.\d\ds"), b"finished in <TIME>s"),
    (re.compile(rb"<\d+\.\d\d\ds>"), b"<TIME>"),
    (re.compile(rb"' \(\d+\) (failed at|crashed)"), rb"' (<TID>) \1"),
]


def report(program, arguments):
    done = subprocess.run([program, *arguments], capture_output=True, timeout=120, check=False)
    streams = []
    for text in (done.stdout, done.stderr):
        for pattern, replacement in VOLATILE:
            text = pattern.sub(replacement, text)
        streams.append(text)
    return done.returncode, streams[0], streams[1]


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    first, second, arguments = argv[1], argv[2], argv[3:]
    a = report(first, arguments)
    b = report(second, arguments)
    if a == b:
        lines = a[1].count(b"\n")
        print(f"same report, {lines} lines of standard output, exit status {a[0]}")
        return 0
    for name, left, right in zip(("exit status", "standard output", "standard error"), a, b):
        if left != right:
            print(f"{name} differs:", file=sys.stderr)
            if isinstance(left, bytes):
                diff = difflib.unified_diff(left.decode(errors="replace").splitlines(),
                                            right.decode(errors="replace").splitlines(),
                                            "C++17", "C++20", lineterm="")
                print("\n".join(diff), file=sys.stderr)
            else:
                print(f"  C++17: {left}\n  C++20: {right}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
