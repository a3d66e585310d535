"""Runs tools/migrate_from_gtest.py on INPUT into OUTPUT for the build, and keeps what it said
(its exit status and standard error) in REPORT for the test that judges it. Fails only when the
script could not rewrite the file at all.

Usage: migrate.py SCRIPT INPUT OUTPUT REPORT
"""
import subprocess
import sys


def main(script, source, output, report):
    run = subprocess.run([sys.executable, script, source, "-o", output], capture_output=True,
                         text=True, check=False)
    with open(report, "w", encoding="utf-8") as out:
        out.write(f"exit status {run.returncode}\n{run.stderr}")
    if run.returncode not in (0, 1):
        sys.stderr.write(run.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
