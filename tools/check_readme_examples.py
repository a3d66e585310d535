#!/usr/bin/env python3
"""Checks that the README quotes the examples under examples/ as they are compiled.

Every region of a file under examples/ between a line "// Example: NAME" and a line "// End" must
appear in README.md word for word, so that the README cannot drift from code that the consumer
build compiles and runs.

    check_readme_examples.py REPOSITORY_ROOT

Prints every region the README lacks and exits with 1, or exits with 0.
"""
import pathlib
import re
import sys

REGION = re.compile(r"^// Example: ([^\n]+)\n(.*?)^// End$", re.MULTILINE | re.DOTALL)


def main(root: pathlib.Path) -> int:
    readme = (root / "README.md").read_text(encoding="utf-8")
    problems = []
    count = 0
    for path in sorted((root / "examples").rglob("*.cpp")):
        for match in REGION.finditer(path.read_text(encoding="utf-8")):
            count += 1
            if match.group(2).rstrip("\n") not in readme:
                problems.append(f"{path.relative_to(root)}: the README does not quote the example "
                                f"'{match.group(1)}' as it is")
    if count == 0:
        problems.append("no example regions found under examples/")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
