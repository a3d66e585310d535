"""One file's rewrite: each GoogleTest construct in turn, then a report of what is left."""
import re

from .checks import CheckRewrites
from .declarations import DeclarationRewrites
from .fixtures import FixtureRewrites
from .names import GTEST_DECLARATIONS, LEFT_PREFIXES, LEFT_REASONS, PRED_REASON, QUALIFIED_ONLY
from .program import ProgramRewrites
from .source import SourceText


class Migration(SourceText, FixtureRewrites, DeclarationRewrites, CheckRewrites, ProgramRewrites):
    def __init__(self, text):
        super().__init__(text)
        self.need_sstream = False
        self.need_vector = False
        self.fixtures = {}  # name -> fixture record
        self.type_lists = {}  # typedef name -> [type spellings]
        self.labelled = set()  # types given a type_label in this file
        self.typed_suites = {}  # suite -> types argument text
        self.registered = {}  # suite -> [test names]
        self.param_tests = {}  # suite -> [test names]
        self.instantiations = {}  # suite -> [(display name, rows name)]
        self.param_test_sites = {}  # suite -> index of its first TEST_P
        self.instantiated = set()  # suites with an instantiation here, rewritten or left
        self.typed_p_sites = {}  # suite -> index of its first TYPED_TEST_P

    def run(self):
        self.collect_type_lists()
        self.collect_fixtures()
        for fixture in self.fixtures.values():
            self.rewrite_fixture(fixture)
        i = 0
        while i < len(self.tokens):
            i = self.visit(i) or i + 1
        self.report_leftovers()
        return self.apply()

    def visit(self, i):
        t = self.tokens[i]
        if t.kind == "pp":
            self.rewrite_directive(i)
            return None
        if t.kind != "id" or i in self.handled:
            return None
        name = t.text
        if self.is_punct(i - 1, "::") or self.is_punct(i - 1, ".") or self.is_punct(i - 1, "->"):
            # A member or a qualified name is not a macro; testing::Types is rewritten below.
            if not (self.tok(i - 2).text == "testing" and name == "Types"):
                return None
        if name in ("TEST", "GTEST_TEST", "TEST_F"):
            return self.rewrite_test(i)
        if name == "TEST_P":
            return self.rewrite_test_p(i)
        if name in ("INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TEST_CASE_P"):
            return self.rewrite_instantiation(i)
        if name in ("TYPED_TEST_SUITE", "TYPED_TEST_CASE"):
            return self.rewrite_typed_suite(i)
        if name in ("TYPED_TEST", "TYPED_TEST_P"):
            return self.rewrite_typed_test(i)
        if name in ("TYPED_TEST_SUITE_P", "TYPED_TEST_CASE_P"):
            return self.drop_statement(i)
        if name in ("REGISTER_TYPED_TEST_SUITE_P", "REGISTER_TYPED_TEST_CASE_P"):
            return self.rewrite_register(i)
        if name in ("INSTANTIATE_TYPED_TEST_SUITE_P", "INSTANTIATE_TYPED_TEST_CASE_P"):
            return self.rewrite_typed_instantiation(i)
        if name == "SCOPED_TRACE":
            return self.rewrite_trace(i)
        if name == "Types" and self.is_punct(i + 1, "<"):
            self.edit_tokens(self.qualifier_start(i), i, "harness::types")
            return None
        if name == "using":
            return self.rewrite_using(i)
        if name == "main" and self.tok(i - 1).text == "int" and self.is_punct(i + 1, "("):
            return self.rewrite_main(i)
        if re.fullmatch(r"(EXPECT|ASSERT)_\w+|ADD_FAILURE(_AT)?|FAIL|GTEST_FAIL|SUCCEED|"
                        r"GTEST_SUCCEED|GTEST_SKIP", name):
            return self.rewrite_assertion(i)
        return None

    def report_leftovers(self):
        for suite, site in self.param_test_sites.items():
            if suite not in self.instantiated:
                self.leave(site, f"TEST_P({suite}, ...) without INSTANTIATE_TEST_SUITE_P in this "
                           "file", "it has no tests: declare its rows and a "
                           "HARNESS_TABLE_TEST_NAMED per test here")
        for suite, site in self.typed_p_sites.items():
            if suite not in self.instantiated:
                self.leave(site, f"TYPED_TEST_P({suite}, ...) without "
                           "INSTANTIATE_TYPED_TEST_SUITE_P in this file", "it has no tests: "
                           "declare a HARNESS_TYPED_TEST_NAMED per test here")
        for i, t in enumerate(self.tokens):
            if t.kind != "id" or i in self.handled:
                continue
            name = t.text
            qualified = self.is_punct(i - 1, "::") and self.tok(i - 2).text == "testing"
            if qualified:
                continue  # reported with its testing:: below
            if name in LEFT_REASONS and name not in QUALIFIED_ONLY:
                self.leave(i, name, LEFT_REASONS[name])
            elif name.startswith(LEFT_PREFIXES):
                self.leave(i, name, PRED_REASON)
            elif re.fullmatch(r"(EXPECT|ASSERT)_[A-Z_0-9]+|GTEST_[A-Z_0-9]+", name) or \
                    name in GTEST_DECLARATIONS:
                self.leave(i, name, "not in a form the script rewrites: write it with the "
                           "harness's checks and declarations (harness/harness.hpp)")
            elif name == "testing" and self.is_punct(i + 1, "::") and (i + 2) not in self.handled:
                self.leave(i, f"testing::{self.tok(i + 2).text}",
                           LEFT_REASONS.get(self.tok(i + 2).text,
                                            "no native replacement known to the script"))

    def apply(self):
        result = self.apply_edits()
        extra = []
        if self.need_sstream and "<sstream>" not in result:
            extra.append("#include <sstream>")
        if self.need_vector:
            for header in ("<string>", "<vector>"):
                if header not in result:
                    extra.append(f"#include {header}")
        if extra:
            result = re.sub(r'(#\s*include\s*"harness/harness\.hpp"[^\n]*\n)',
                            lambda m: m.group(1) + "\n".join(extra) + "\n", result, count=1)
        return result
