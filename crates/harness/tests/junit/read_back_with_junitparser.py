#!/usr/bin/env python3
"""JUnit files read back by junitparser, the parser CI tooling in Python uses, as Jenkins and
GitLab would read them.

    read_back_with_junitparser.py reports FIXTURE_DIR LOGGING_TESTS
        the harness's own JUnit reports: XML_OUTPUT_FILE and --format junit
    read_back_with_junitparser.py ctest CTEST BUILD_DIR
        CTest's --output-junit of fixture_ctest_states, registered by harness_discover_tests

Exits with 77 (skipped) where junitparser is not installed (Debian: python3-junitparser).
"""

import json
import os
import subprocess
import sys
import tempfile

try:
    import junitparser
except ImportError:
    print("junitparser is not installed (apt-get install python3-junitparser)")
    sys.exit(77)

problems = []


def expect(condition, message):
    if not condition:
        problems.append(message)


def clean_environment(extra):
    """The environment of a program that the check starts: none of the outer run's variables."""
    env = {
        name: value
        for name, value in os.environ.items()
        if not name.startswith("HARNESS_")
        and name
        not in (
            "TEST_TOTAL_SHARDS",
            "TEST_SHARD_INDEX",
            "TEST_SHARD_STATUS_FILE",
            "XML_OUTPUT_FILE",
            "TEST_PREMATURE_EXIT_FILE",
        )
    }
    env.update(extra)
    return env


def only_suite(xml, what):
    suites = list(xml) if isinstance(xml, junitparser.JUnitXml) else [xml]
    expect(len(suites) == 1, f"{what}: {len(suites)} test suites, wanted one")
    return suites[0]


def cases_by_name(suite):
    return {case.name: case for case in suite}


def results(case, kind):
    return [result for result in case.result if isinstance(result, kind)]


def program_report(program, arguments, extra_env, directory):
    """Runs `program` with XML_OUTPUT_FILE set and returns the parsed file and the console report."""
    path = os.path.join(directory, os.path.basename(program) + ".xml")
    env = clean_environment({"XML_OUTPUT_FILE": path, **extra_env})
    completed = subprocess.run(
        [program, *arguments], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False
    )
    return junitparser.JUnitXml.fromfile(path), completed


def check_failure(cases, name, kind, message, what):
    case = cases.get(name)
    if case is None:
        problems.append(f"{what}: no test case {name}")
        return
    failures = results(case, junitparser.Failure)
    if len(failures) != 1:
        problems.append(f"{what}: {name} has {len(failures)} failures, wanted one")
        return
    failure = failures[0]
    expect(failure.type == kind, f"{what}: {name} failure type {failure.type!r}, wanted {kind!r}")
    expect(
        failure.message == message,
        f"{what}: {name} failure message {failure.message!r}, wanted {message!r}",
    )
    expect(
        failure.text is not None and failure.text.startswith(message),
        f"{what}: {name} failure text {failure.text!r} does not hold the whole message",
    )


def check_reports(fixture_dir, logging_tests):
    with tempfile.TemporaryDirectory() as directory:
        outcomes = os.path.join(fixture_dir, "fixture_outcomes")
        xml, completed = program_report(outcomes, ["--test-threads", "1"], {}, directory)
        what = "fixture_outcomes via XML_OUTPUT_FILE"
        expect(completed.returncode == 101, f"{what}: exit status {completed.returncode}")
        expect(
            b"test result: FAILED. 2 passed; 6 failed; 3 ignored" in completed.stdout,
            f"{what}: the console report is not the usual one:\n{completed.stdout.decode()}",
        )
        suite = only_suite(xml, what)
        expect(
            (suite.tests, suite.failures, suite.skipped, suite.errors) == (11, 6, 3, 0),
            f"{what}: totals {(suite.tests, suite.failures, suite.skipped, suite.errors)}",
        )
        cases = cases_by_name(suite)
        for case in suite:
            expect(
                case.classname == "crates.harness.tests.fixtures.fixture_outcomes",
                f"{what}: {case.name} has classname {case.classname!r}",
            )
            expect(case.time >= 0, f"{what}: {case.name} has time {case.time}")
        check_failure(
            cases,
            "throws_std_exception",
            "exception",
            "uncaught exception of type std::runtime_error: disk on fire",
            what,
        )
        check_failure(cases, "should_fail_but_passes", "note", "test did not fail as expected", what)
        check_failure(
            cases,
            "should_fail_with_text_not_matching",
            "note",
            "failure message did not contain the expected text",
            what,
        )
        check_failure(cases, "returns_failure_text", "note", "the function said no", what)
        check_failure(
            cases, "unwrap_of_error_fails_with_its_rendering", "check",
            "unexpected error: lookup failed with code 404", what
        )
        failed = cases.get("throws_std_exception")
        if failed is not None:
            expect(
                failed.system_out is not None
                and "thread 'throws_std_exception'" in failed.system_out,
                f"{what}: the captured output is not the test's system-out: {failed.system_out!r}",
            )
        for name, message in (
            ("ignored_with_message", "needs a network"),
            ("skips_itself_at_run_time", "no network here"),
        ):
            skipped = results(cases[name], junitparser.Skipped) if name in cases else []
            expect(
                len(skipped) == 1 and skipped[0].message == message,
                f"{what}: {name} is not skipped with {message!r}",
            )

        crash = os.path.join(fixture_dir, "fixture_crash")
        xml, _ = program_report(
            crash,
            ["--exact", "aborts"],
            {"TSAN_OPTIONS": "report_signal_unsafe=0"},
            directory,
        )
        check_failure(
            cases_by_name(only_suite(xml, "fixture_crash")),
            "aborts",
            "crash",
            "the process crashed while this test ran",
            "fixture_crash",
        )

        slow = os.path.join(fixture_dir, "fixture_slow")
        xml, _ = program_report(
            slow,
            ["-Zunstable-options", "--ensure-time", "--test-threads", "1"],
            {"HARNESS_BOOTSTRAP": "1", "HARNESS_TEST_TIME_UNIT": "100,1000"},
            directory,
        )
        slow_cases = cases_by_name(only_suite(xml, "fixture_slow"))
        check_failure(
            slow_cases, "sleeps_past_the_limit", "timeout", "time limit exceeded", "fixture_slow"
        )
        expect(
            "sleeps_past_the_limit" not in slow_cases
            or slow_cases["sleeps_past_the_limit"].time > 1.0,
            "fixture_slow: the slow test's own time is not its time",
        )

        # The gated console format, as a development build asks for it.
        completed = subprocess.run(
            [logging_tests, "-Zunstable-options", "--format", "junit"],
            env=clean_environment({"HARNESS_BOOTSTRAP": "1"}),
            stdout=subprocess.PIPE,
            check=False,
        )
        what = "logging_tests --format junit"
        expect(completed.returncode == 0, f"{what}: exit status {completed.returncode}")
        suite = only_suite(junitparser.JUnitXml.fromstring(completed.stdout), what)
        expect(suite.tests == 5 and suite.failures == 0, f"{what}: totals")
        for case in suite:
            expect(
                case.classname == "crates.app.tests.logging_tests" and not case.result,
                f"{what}: {case.name} ({case.classname}) {case.result}",
            )


def check_ctest(ctest, build_dir):
    # fixture_ctest_states is registered twice: by default, and with DISABLE_IGNORED.
    pattern = "^fixture_ctest_states(_disabled)?::"
    default, disabled = "fixture_ctest_states::", "fixture_ctest_states_disabled::"
    # name -> (junitparser result kind or None for passed, CTest status, label, DISABLED)
    wanted = {
        default + "passes": (None, "run", "unit", False),
        default + "ignored_by_its_descriptor": (junitparser.Skipped, "notrun", "unit", False),
        default + "skips_at_run_time": (junitparser.Skipped, "notrun", "integration", False),
        disabled + "passes": (None, "run", "unit", False),
        # CTest 3.25 gives a disabled test no <skipped> element, only this status.
        disabled + "ignored_by_its_descriptor": (None, "disabled", "unit", True),
        disabled + "skips_at_run_time": (junitparser.Skipped, "notrun", "integration", False),
    }
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "ctest.xml")
        completed = subprocess.run(
            [ctest, "--test-dir", build_dir, "-R", pattern, "--output-junit", path],
            env=clean_environment({}),
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            check=False,
        )
        expect(completed.returncode == 0, f"ctest failed:\n{completed.stdout.decode()}")
        suite = only_suite(junitparser.JUnitXml.fromfile(path), "ctest --output-junit")
        cases = cases_by_name(suite)
        expect(set(cases) == set(wanted), f"ctest --output-junit has cases {sorted(cases)}")
        for name, (kind, status, _, _) in wanted.items():
            if name not in cases:
                continue
            kinds = [type(result) for result in cases[name].result]
            expect(
                kinds == ([] if kind is None else [kind]),
                f"ctest --output-junit: {name} has results {kinds}",
            )
            found_status = cases[name]._elem.get("status")
            expect(found_status == status, f"ctest --output-junit: {name} has status {found_status}")

        listing = subprocess.run(
            [ctest, "--test-dir", build_dir, "-R", pattern, "--show-only=json-v1"],
            env=clean_environment({}),
            stdout=subprocess.PIPE,
            check=True,
        )
        properties = {
            test["name"]: {p["name"]: p["value"] for p in test.get("properties", [])}
            for test in json.loads(listing.stdout)["tests"]
        }
        for name, (_, _, label, is_disabled) in wanted.items():
            found = properties.get(name, {})
            expect(found.get("LABELS") == [label], f"{name}: labels {found.get('LABELS')}")
            expect(
                bool(found.get("DISABLED", False)) == is_disabled,
                f"{name}: DISABLED is {found.get('DISABLED')}",
            )


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("reports", "ctest"):
        print(__doc__)
        return 2
    if sys.argv[1] == "reports":
        check_reports(sys.argv[2], sys.argv[3])
    else:
        check_ctest(sys.argv[2], sys.argv[3])
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
