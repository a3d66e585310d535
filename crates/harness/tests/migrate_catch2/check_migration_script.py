"""Black-box checks of tools/migrate_from_catch2.py: run as a person would, its output, standard
error and exit status compared with what is expected.

Usage: check_migration_script.py SCRIPT left LEFT_SOURCE EXPECTED_STDERR
       check_migration_script.py SCRIPT cases
"""
import os
import subprocess
import sys
import tempfile

INCLUDE = '#include "harness/harness.hpp"'

# name, input, expected output, expected exit status, a text the standard error must hold (or "")
CASES = [
    ("comments, strings and raw strings stay as they are",
     '#include <catch2/catch.hpp>\n// REQUIRE(x)\nconst char* s = "CHECK(y)"; /* SECTION("z") */\n'
     'const char* r = R"(INFO(w))";\n',
     INCLUDE + '\n// REQUIRE(x)\nconst char* s = "CHECK(y)"; /* SECTION("z") */\n'
     'const char* r = R"(INFO(w))";\n', 0, ""),
    ("an assertion over several lines keeps its line ends",
     '#include "catch.hpp"\nREQUIRE(a ==\n        b);\nCHECK( c );\n',
     INCLUDE + '\nHARNESS_CHECK(a ==\n        b);\nHARNESS_EXPECT(c);\n', 0, ""),
    ("a comma outside parentheses is put inside them; <vector>, which Catch2 brought",
     '#include <catch2/catch.hpp>\nCHECK(v == std::vector<int>{1, 2});\n',
     INCLUDE + '\n#include <vector>\nHARNESS_EXPECT((v == std::vector<int>{1, 2}));\n', 0, ""),
    ("the CATCH_ prefixed macros",
     '#include <catch2/catch.hpp>\nCATCH_TEST_CASE("t") { CATCH_SECTION("s") { CATCH_REQUIRE(x); } }\n',
     INCLUDE + '\nHARNESS_TEST_NAMED("t") { HARNESS_SECTION("s") { HARNESS_CHECK(x); } }\n', 0, ""),
    ("v3 headers, SKIP and ContainsSubstring",
     '#include <catch2/catch_test_macros.hpp>\n#include <catch2/matchers/catch_matchers_string.hpp>\n'
     'TEST_CASE("t") { SKIP("no network"); REQUIRE_THAT(s, Catch::Matchers::ContainsSubstring("x")); }\n',
     INCLUDE + '\n#include "harness/matchers.hpp"\n\n'
     'HARNESS_TEST_NAMED("t") { harness::skip("no network"); '
     'harness::check_that(s, harness::contains("x")); }\n', 0, ""),
    ("a BDD section named by a variable and a streamed INFO",
     '#include <catch2/catch.hpp>\nGIVEN(name) { INFO("n = " << n); }\n',
     INCLUDE + '\n#include <sstream>\nHARNESS_SECTION([&] { std::ostringstream harness_text; '
     'harness_text << "Given: " << name; return harness_text.str(); }()) { const harness::context '
     'harness_info_2([&] { std::ostringstream harness_text; harness_text << "n = " << n; return '
     'harness_text.str(); }()); }\n', 0, ""),
    ("tags written with blanks between them",
     '#include <catch2/catch.hpp>\nTEST_CASE( "t", "[a] [b]" ) {}\n',
     INCLUDE + '\nHARNESS_TEST_NAMED("t", "[a][b]") {}\n', 0, ""),
    ("exception checks by type; the standard headers Catch2 brought are included",
     '#include <catch2/catch.hpp>\nREQUIRE_THROWS_AS(f(1, 2), std::runtime_error);\n'
     'CHECK_NOTHROW(g());\n',
     INCLUDE + '\n#include <stdexcept>\nharness::check_throws<std::runtime_error>([&] { static_cast<void>(f(1, 2)); });\n'
     'harness::expect_nothrow([&] { static_cast<void>(g()); });\n', 0, ""),
    ("a test that must fail is converted and reported",
     '#include <catch2/catch.hpp>\nTEST_CASE("t", "[!shouldfail]") {}\n',
     INCLUDE + '\nHARNESS_TEST_NAMED("t", "[!shouldfail]") {}\n', 1,
     "input.cpp:2: left for a person: [!shouldfail] (a test that passes by failing"),
    ("Catch2's matcher namespace goes, Approx's literals stay",
     '#include <catch2/catch.hpp>\nusing namespace Catch::Matchers;\nusing namespace Catch::literals;\n',
     INCLUDE + '\n\nusing namespace Catch::literals;\n', 1,
     "input.cpp:3: left for a person: Catch::literals (Approx's literals"),
    ("a parenthesis never closed is an error",
     '#include <catch2/catch.hpp>\nREQUIRE(f(x);\n', "", 2, "input.cpp: cannot rewrite: line 2"),
]


def run(script, arguments, cwd):
    return subprocess.run([sys.executable, script] + arguments, capture_output=True, text=True,
                          check=False, cwd=cwd)


def check_left(script, source, expected_stderr):
    problems = []
    with open(expected_stderr, encoding="utf-8") as expected:
        expected_text = expected.read()
    result = run(script, [os.path.basename(source)], os.path.dirname(source))
    if result.returncode != 1:
        problems.append(f"exit status {result.returncode}, expected 1")
    if result.stderr != expected_text:
        problems.append("standard error differs:\n--- expected\n" + expected_text +
                        "--- actual\n" + result.stderr)
    # What is left stays as it was, so that the file does not build until someone has seen to it;
    # the test cases around it are rewritten all the same.
    for kept in ("GENERATE(1, 2, 3)", 'BENCHMARK("sort three")', "CATCH_REGISTER_LISTENER(",
                 "Catch::Session().run(argc, argv)", "Approx(0.3)",
                 'HARNESS_TEST_NAMED("Squares of generated numbers", "[generators]")'):
        if kept not in result.stdout:
            problems.append(f"the output lacks {kept}")
    return problems


def check_cases(script):
    problems = []
    with tempfile.TemporaryDirectory() as directory:
        for name, source, output, status, said in CASES:
            with open(os.path.join(directory, "input.cpp"), "w", encoding="utf-8") as input_file:
                input_file.write(source)
            result = run(script, ["input.cpp"], directory)
            if (result.stdout, result.returncode) != (output, status) or said not in result.stderr \
                    or (not said and result.stderr):
                problems.append(f"{name}:\n  expected exit {status}, output:\n{output}\n"
                                f"  got exit {result.returncode}, output:\n{result.stdout}\n"
                                f"  standard error: {result.stderr}")
        # --in-place rewrites the file itself.
        with open(os.path.join(directory, "input.cpp"), "w", encoding="utf-8") as input_file:
            input_file.write(CASES[1][1])
        result = run(script, ["--in-place", "input.cpp"], directory)
        with open(os.path.join(directory, "input.cpp"), encoding="utf-8") as rewritten:
            if result.returncode != 0 or result.stdout or rewritten.read() != CASES[1][2]:
                problems.append("--in-place did not rewrite the file")
    return problems


def main(argv):
    script, mode = os.path.abspath(argv[0]), argv[1]
    problems = check_left(script, argv[2], argv[3]) if mode == "left" else check_cases(script)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
