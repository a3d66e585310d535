"""What the checks of CTest's view of this build tree share: CTest run in the tree without the
settings of the CTest that runs the check, the tests it lists, and their labels."""

import json
import os
import subprocess


def clean_environment():
    environment = dict(os.environ)
    for variable in ("CTEST_PARALLEL_LEVEL", "CTEST_OUTPUT_ON_FAILURE"):
        environment.pop(variable, None)
    return environment


def listed(ctest, build_dir, *selection):
    """The tests that `ctest SELECTION` would run, by name, as --show-only=json-v1 gives them."""
    listing = subprocess.run([ctest, "--test-dir", build_dir, *selection, "--show-only=json-v1"],
                             env=clean_environment(), stdout=subprocess.PIPE, check=True)
    return {test["name"]: test for test in json.loads(listing.stdout.decode("utf-8"))["tests"]}


def labels(test):
    """A listed test's labels."""
    return {p["name"]: p["value"] for p in test.get("properties", [])}.get("LABELS", [])


def ran(ctest, build_dir, *selection):
    """`ctest SELECTION` run: its exit status and its output, standard error in it."""
    run = subprocess.run([ctest, "--test-dir", build_dir, *selection], env=clean_environment(),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    return run.returncode, run.stdout.decode("utf-8", errors="replace")
