#!/usr/bin/env python3
"""Rewrites a GoogleTest source file to the harness's native API.

Usage: migrate_from_gtest.py INPUT [-o OUTPUT]

The rewritten file goes to OUTPUT (standard output without -o). Every construct left as it was
for a person is printed on standard error as

    FILE:LINE: left for a person: CONSTRUCT (why, and the native replacement)

Exit status: 0 when everything was converted, 1 when something was left for a person (the output
is written all the same), 2 when the input could not be read or the command line is wrong.

What it rewrites: the #include of gtest/gtest.h; TEST and TEST_F (to HARNESS_TEST_NAMED and
HARNESS_FIXTURE_TEST_NAMED under the name "Suite.Name"); fixtures derived from testing::Test
(SetUp becomes the constructor, TearDown the destructor); EXPECT_/ASSERT_ TRUE FALSE EQ NE LT LE
GT GE STREQ STRNE NEAR FLOAT_EQ DOUBLE_EQ THROW ANY_THROW NO_THROW with their `<<` messages;
ADD_FAILURE, ADD_FAILURE_AT, FAIL, SUCCEED, GTEST_SKIP, SCOPED_TRACE; TEST_P with
INSTANTIATE_TEST_SUITE_P over Values, ValuesIn, Range, Bool and Combine (to
HARNESS_TABLE_TEST_NAMED); TYPED_TEST and TYPED_TEST_SUITE_P ... INSTANTIATE_TYPED_TEST_SUITE_P
(to HARNESS_TYPED_TEST_NAMED); a main() that only runs the tests (dropped: link
harness::harness_main).

Names: "Suite.Name" stays; a parameterised test "Prefix/Suite.Name/INDEX" becomes the row INDEX
of "Prefix/Suite.Name", i.e. "Prefix/Suite.Name::INDEX"; a typed test "Prefix/Suite/INDEX.Name"
becomes "Prefix/Suite.Name::LABEL", LABEL being the type's harness::type_label (the type as
spelled, for the types this script labels).

Python 3 standard library only.
"""
import argparse
import bisect
import itertools
import re
import sys

# --------------------------------------------------------------------------------------------
# Tokens

PUNCTUATORS = ["<<=", ">>=", "...", "->*", "::", "<<", ">>", "->", "&&", "||", "==", "!=", "<=",
               ">=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*", "##"]
TOKEN = re.compile(
    r"""(?P<space>\s+)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
      | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
      | (?P<id>[A-Za-z_]\w*)
      | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<punct>""" + "|".join(re.escape(p) for p in PUNCTUATORS) + r"""|[^\s])""",
    re.S | re.X)


class Token:
    __slots__ = ("kind", "text", "start", "end")

    def __init__(self, kind, text, start, end):
        self.kind, self.text, self.start, self.end = kind, text, start, end

    def __repr__(self):
        return f"{self.kind}:{self.text}"


def tokenize(text):
    """Tokens without spaces and comments; a preprocessor directive is one token of kind 'pp'."""
    tokens = []
    pos = 0
    line_start = True
    while pos < len(text):
        if line_start:
            match = re.compile(r"[ \t]*#").match(text, pos)
            if match:
                end = pos
                while True:
                    newline = text.find("\n", end)
                    if newline == -1:
                        end = len(text)
                        break
                    if text[newline - 1] == "\\":
                        end = newline + 1
                        continue
                    end = newline
                    break
                tokens.append(Token("pp", text[pos:end], pos, end))
                pos = end
                continue
        match = TOKEN.match(text, pos)
        kind = match.lastgroup if match.lastgroup != "delim" else "raw"
        if kind not in ("space", "comment"):
            tokens.append(Token("str" if kind == "raw" else kind, match.group(), pos, match.end()))
        if kind == "space" or kind == "comment":
            line_start = "\n" in match.group() if kind == "space" else (
                line_start and "\n" in match.group())
            if kind == "comment" and match.group().startswith("//"):
                line_start = False
        else:
            line_start = False
        pos = match.end()
    return tokens


OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")", "]", "}"}


def matching(tokens, i):
    """The index of the token that closes the bracket at tokens[i]."""
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j].kind != "punct":
            continue
        if tokens[j].text in OPENERS:
            depth += 1
        elif tokens[j].text in CLOSERS:
            depth -= 1
            if depth == 0:
                return j
    raise ValueError(f"unbalanced bracket at offset {tokens[i].start}")


def split_top(tokens, lo, hi, separator=",", angles=False):
    """Index ranges [a, b) of the parts of tokens[lo:hi] split at top-level separators."""
    parts = []
    depth = 0
    angle = 0
    start = lo
    for j in range(lo, hi):
        t = tokens[j]
        if t.kind == "punct":
            if t.text in OPENERS:
                depth += 1
            elif t.text in CLOSERS:
                depth -= 1
            elif angles and depth == 0 and t.text == "<":
                angle += 1
            elif angles and depth == 0 and t.text in (">", ">>"):
                angle -= len(t.text)
            elif depth == 0 and angle == 0 and t.text == separator:
                parts.append((start, j))
                start = j + 1
    parts.append((start, hi))
    return parts


# --------------------------------------------------------------------------------------------
# What is not rewritten, and why

LEFT_REASONS = {
    "EXPECT_DEATH": "death test: harness::check_exits / check_crashes in harness/death.hpp",
    "ASSERT_DEATH": "death test: harness::check_exits / check_crashes in harness/death.hpp",
    "EXPECT_DEBUG_DEATH": "death test: harness::check_exits / check_crashes in harness/death.hpp",
    "ASSERT_DEBUG_DEATH": "death test: harness::check_exits / check_crashes in harness/death.hpp",
    "EXPECT_EXIT": "death test: harness::check_exits in harness/death.hpp",
    "ASSERT_EXIT": "death test: harness::check_exits in harness/death.hpp",
    "EXPECT_THAT": "matcher: harness::expect_that with the matchers of harness/matchers.hpp",
    "ASSERT_THAT": "matcher: harness::check_that with the matchers of harness/matchers.hpp",
    "EXPECT_STRCASEEQ": "no case-insensitive comparison: compare lowered copies with "
                        "harness::expect_eq",
    "ASSERT_STRCASEEQ": "no case-insensitive comparison: compare lowered copies with "
                        "harness::check_eq",
    "EXPECT_STRCASENE": "no case-insensitive comparison: compare lowered copies with "
                        "harness::expect_ne",
    "ASSERT_STRCASENE": "no case-insensitive comparison: compare lowered copies with "
                        "harness::check_ne",
    "EXPECT_NO_FATAL_FAILURE": "a fatal check stops the whole test: call the statement as it is",
    "ASSERT_NO_FATAL_FAILURE": "a fatal check stops the whole test: call the statement as it is",
    "EXPECT_FATAL_FAILURE": "no check on failures of checks: test the code under test instead",
    "EXPECT_NONFATAL_FAILURE": "no check on failures of checks: test the code under test instead",
    "EXPECT_HRESULT_SUCCEEDED": "no HRESULT check: HARNESS_EXPECT(SUCCEEDED(hr))",
    "ASSERT_HRESULT_SUCCEEDED": "no HRESULT check: HARNESS_CHECK(SUCCEEDED(hr))",
    "RecordProperty": "no native replacement: write the value to the test's output",
    "HasFatalFailure": "a fatal check (check_..., HARNESS_CHECK) stops the whole test already",
    "HasFailure": "use the bool that harness::expect... returns",
    "HasNonfatalFailure": "use the bool that harness::expect... returns",
    "SetUpTestSuite": "tests run in parallel and in any order: share state through a "
                      "function-local static",
    "TearDownTestSuite": "tests run in parallel and in any order: share state through a "
                         "function-local static",
    "SetUpTestCase": "tests run in parallel and in any order: share state through a "
                     "function-local static",
    "TearDownTestCase": "tests run in parallel and in any order: share state through a "
                        "function-local static",
    "AddGlobalTestEnvironment": "set up shared state in a function-local static",
    "Environment": "set up shared state in a function-local static",
    "TestEventListener": "no listener API: read the harness's report (--format json, JUnit)",
    "EmptyTestEventListener": "no listener API: read the harness's report (--format json, JUnit)",
    "TestEventListeners": "no listener API: read the harness's report (--format json, JUnit)",
    "UnitTest": "no UnitTest API: read the harness's report (--format json, JUnit)",
    "TestInfo": "no TestInfo API: the harness's report names each test",
    "TestPartResult": "no listener API: read the harness's report (--format json, JUnit)",
    "FRIEND_TEST": "a native test's class has no name to befriend: test through the public "
                   "interface",
    "GTEST_FLAG": "no flags: the harness's command line and environment",
    "GTEST_FLAG_GET": "no flags: the harness's command line and environment",
    "GTEST_FLAG_SET": "no flags: the harness's command line and environment",
    "PrintTo": "declare `std::string describe(const T&)` in the type's namespace",
    "GTEST_SKIP_": "use harness::skip",
}
# Names that are GoogleTest's only when written with testing::.
QUALIFIED_ONLY = {"Environment", "TestEventListener", "EmptyTestEventListener",
                  "TestEventListeners", "UnitTest", "TestInfo", "TestPartResult"}
GTEST_DECLARATIONS = {"TEST", "TEST_F", "TEST_P", "GTEST_TEST", "TYPED_TEST", "TYPED_TEST_P",
                      "TYPED_TEST_SUITE", "TYPED_TEST_CASE", "TYPED_TEST_SUITE_P",
                      "TYPED_TEST_CASE_P", "REGISTER_TYPED_TEST_SUITE_P",
                      "REGISTER_TYPED_TEST_CASE_P", "INSTANTIATE_TEST_SUITE_P",
                      "INSTANTIATE_TEST_CASE_P", "INSTANTIATE_TYPED_TEST_SUITE_P",
                      "INSTANTIATE_TYPED_TEST_CASE_P", "RUN_ALL_TESTS", "SCOPED_TRACE",
                      "ADD_FAILURE", "ADD_FAILURE_AT", "FAIL", "SUCCEED", "GTEST_SKIP",
                      "GTEST_FAIL", "GTEST_SUCCEED"}
LEFT_PREFIXES = ("EXPECT_PRED", "ASSERT_PRED")
PRED_REASON = "predicate check: HARNESS_EXPECT(pred(args...)) or HARNESS_CHECK(pred(args...))"

# Names the rewrite understands; any other testing:: name is left.
CONVERTED_TESTING_NAMES = {"Test", "TestWithParam", "WithParamInterface", "Types", "Values",
                           "ValuesIn", "Range", "Bool", "Combine", "InitGoogleTest"}

BUILTIN_LABELS = {
    "bool", "char", "signed char", "unsigned char", "wchar_t", "char8_t", "char16_t", "char32_t",
    "short", "short int", "signed short", "signed short int", "unsigned short",
    "unsigned short int", "int", "signed", "signed int", "unsigned", "unsigned int", "long",
    "long int", "signed long", "signed long int", "unsigned long", "unsigned long int",
    "long long", "long long int", "signed long long", "unsigned long long",
    "unsigned long long int", "float", "double", "long double", "std::nullptr_t", "nullptr_t",
    "std::string", "std::string_view", "std::wstring", "std::wstring_view", "std::u8string",
    "std::u8string_view", "std::u16string", "std::u32string", "size_t", "std::size_t",
    "ptrdiff_t", "std::ptrdiff_t", "intptr_t", "uintptr_t", "std::intptr_t", "std::uintptr_t",
    "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
    "std::int8_t", "std::int16_t", "std::int32_t", "std::int64_t", "std::uint8_t",
    "std::uint16_t", "std::uint32_t", "std::uint64_t",
}

COMPARISONS = {"EQ": "eq", "NE": "ne", "LT": "lt", "LE": "le", "GT": "gt", "GE": "ge",
               "STREQ": "eq", "STRNE": "ne"}
FATAL_MACROS = re.compile(r"\b(ASSERT_\w+|FAIL|GTEST_FAIL|GTEST_SKIP)\b")


def is_literal_string(text):
    return re.fullmatch(r'\s*(?:(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"\s*)+', text) is not None


class Migration:
    def __init__(self, path, text):
        self.path = path
        self.text = text
        self.tokens = tokenize(text)
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
        self.edits = []  # (start, end, replacement)
        self.left = []  # (line, construct, why)
        self.handled = set()  # token indices rewritten or deliberately kept
        self.need_sstream = False
        self.need_vector = False
        self.fixtures = {}  # name -> fixture record
        self.type_lists = {}  # typedef name -> [type spellings]
        self.labelled = set()  # types given a type_label in this file
        self.typed_suites = {}  # suite -> types argument text
        self.typed_p_tests = {}  # suite -> [test names]
        self.registered = {}  # suite -> [test names]
        self.param_tests = {}  # suite -> [test names]
        self.instantiations = {}  # suite -> [(display name, rows name)]
        self.param_test_sites = {}  # suite -> index of its first TEST_P
        self.instantiated = set()  # suites with an instantiation here, rewritten or left
        self.typed_p_sites = {}  # suite -> index of its first TYPED_TEST_P
        self.brace_kinds = self.classify_braces()

    # ---- positions and text -----------------------------------------------------------------

    def line_of(self, offset):
        return bisect.bisect_right(self.line_starts, offset)

    def leave(self, token_index, construct, why):
        self.left.append((self.line_of(self.tokens[token_index].start), construct, why))

    def span_text(self, lo, hi):
        """The source of tokens[lo:hi], as written."""
        if lo >= hi:
            return ""
        return self.text[self.tokens[lo].start:self.tokens[hi - 1].end]

    def edit(self, start, end, replacement):
        self.edits.append((start, end, replacement))

    def edit_tokens(self, lo, hi, replacement):
        """Replaces tokens[lo..hi] (inclusive) and marks them handled."""
        self.edit(self.tokens[lo].start, self.tokens[hi].end, replacement)
        self.handled.update(range(lo, hi + 1))

    def remove_tokens(self, lo, hi):
        """Removes tokens[lo..hi] with the spaces before them; a line left empty goes whole."""
        start, end = self.tokens[lo].start, self.tokens[hi].end
        line_start = self.text.rfind("\n", 0, start) + 1
        line_end = self.text.find("\n", end)
        line_end = len(self.text) if line_end == -1 else line_end
        if not self.text[line_start:start].strip() and not self.text[end:line_end].strip():
            self.edit(line_start, min(line_end + 1, len(self.text)), "")
        else:
            while start > 0 and self.text[start - 1] in " \t":
                start -= 1
            self.edit(start, end, "")
        self.handled.update(range(lo, hi + 1))

    def tok(self, i):
        return self.tokens[i] if 0 <= i < len(self.tokens) else Token("eof", "", 0, 0)

    def is_punct(self, i, text):
        t = self.tok(i)
        return t.kind == "punct" and t.text == text

    def call_args(self, i):
        """For a name at i followed by '(': (close index, [(lo, hi)] argument ranges)."""
        if not self.is_punct(i + 1, "("):
            return None
        close = matching(self.tokens, i + 1)
        if close == i + 2:
            return close, []
        return close, split_top(self.tokens, i + 2, close)

    def arg_text(self, part):
        return self.span_text(*part).strip()

    def qualifier_start(self, i):
        """The index where a name at i starts with its `testing::` or `::testing::` qualifier."""
        start = i
        if self.is_punct(i - 1, "::") and self.tok(i - 2).text == "testing":
            start = i - 2
            if self.is_punct(i - 3, "::") and self.tok(i - 4).kind != "id":
                start = i - 3
        return start

    def statement_end(self, i):
        """The index of the ';' that ends the statement continuing at i (at bracket depth 0)."""
        depth = 0
        for j in range(i, len(self.tokens)):
            t = self.tokens[j]
            if t.kind != "punct":
                continue
            if t.text in OPENERS:
                depth += 1
            elif t.text in CLOSERS:
                if depth == 0:
                    return None
                depth -= 1
            elif t.text == ";" and depth == 0:
                return j
        return None

    # ---- namespaces -------------------------------------------------------------------------

    def classify_braces(self):
        """For each '{' token index: ('namespace', name) or ('other', None)."""
        kinds = {}
        for i, t in enumerate(self.tokens):
            if t.kind == "punct" and t.text == "{":
                j = i - 1
                name_parts = []
                while self.tok(j).kind == "id" or self.is_punct(j, "::"):
                    if self.tok(j).text == "namespace":
                        break
                    name_parts.insert(0, self.tok(j).text)
                    j -= 1
                if self.tok(j).text == "namespace":
                    kinds[i] = ("namespace", "".join(name_parts))
                else:
                    kinds[i] = ("other", None)
        return kinds

    def enclosing(self, i):
        """The kinds of the braces open at token i, outermost first."""
        stack = []
        for j in range(i):
            t = self.tokens[j]
            if t.kind == "punct" and t.text == "{":
                stack.append(self.brace_kinds[j])
            elif t.kind == "punct" and t.text == "}" and stack:
                stack.pop()
        return stack

    # ---- the rewrite ------------------------------------------------------------------------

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

    # ---- preprocessor -----------------------------------------------------------------------

    def rewrite_directive(self, i):
        text = self.tokens[i].text
        include = re.fullmatch(r'(\s*#\s*include\s*)[<"]gtest/gtest\.h[">](.*)', text, re.S)
        if include:
            self.edit_tokens(i, i, include.group(1) + '"harness/harness.hpp"' + include.group(2))
            return
        if re.match(r'\s*#\s*include\s*[<"](gtest|gmock)/', text):
            self.leave(i, text.strip(), "no native header of that name: harness/harness.hpp has "
                       "the checks, harness/matchers.hpp the matchers")
            return
        for word in re.findall(r"\b(?:EXPECT|ASSERT)_\w+|\bTEST\w*\b|\btesting::\w+", text):
            self.leave(i, word + " in a macro definition",
                       "the script does not rewrite macro bodies: rewrite it by hand")
            return

    def rewrite_using(self, i):
        end = self.statement_end(i)
        if end is None:
            return None
        words = [self.tokens[j].text for j in range(i + 1, end)]
        names = [w for w in words if w != "::"]
        if names[:1] == ["namespace"] and names[1:] == ["testing"]:
            self.remove_tokens(i, end)
            return end + 1
        if len(names) == 2 and names[0] == "testing" and names[1] in CONVERTED_TESTING_NAMES:
            self.remove_tokens(i, end)
            return end + 1
        return None

    # ---- fixtures ---------------------------------------------------------------------------

    def collect_type_lists(self):
        for i, t in enumerate(self.tokens):
            if t.kind != "id" or t.text != "Types" or not self.is_punct(i + 1, "<"):
                continue
            close = self.angle_close(i + 1)
            if close is None:
                continue
            types = [self.arg_text(p) for p in split_top(self.tokens, i + 2, close, angles=True)]
            start = self.qualifier_start(i)
            if self.tok(start - 1).text == "typedef" and self.is_punct(close + 2, ";"):
                self.type_lists[self.tok(close + 1).text] = types
            elif self.is_punct(start - 1, "=") and self.tok(start - 3).text == "using":
                self.type_lists[self.tok(start - 2).text] = types
            self.type_lists["harness::types<" + ", ".join(types) + ">"] = types
            self.type_lists[self.span_text(start, close + 1)] = types

    def angle_close(self, i):
        depth = 0
        for j in range(i, len(self.tokens)):
            t = self.tokens[j]
            if t.kind != "punct":
                continue
            if t.text == "<":
                depth += 1
            elif t.text in (">", ">>"):
                depth -= len(t.text)
                if depth <= 0:
                    return j
            elif t.text in OPENERS:
                j = matching(self.tokens, j)
            elif t.text in (";", "{", "}"):
                return None
        return None

    def gtest_base(self, lo, hi):
        """What a base specifier tokens[lo:hi] names: ('test', None), ('param', P), or None."""
        j = lo
        while self.tok(j).text in ("public", "protected", "private", "virtual"):
            j += 1
        if self.is_punct(j, "::"):
            j += 1
        if self.tok(j).text == "testing" and self.is_punct(j + 1, "::"):
            j += 2
        name = self.tok(j).text
        if name == "Test" and j + 1 == hi:
            return ("test", None)
        if name in ("TestWithParam", "WithParamInterface") and self.is_punct(j + 1, "<"):
            # The last token closes TestWithParam<...>: a '>' or the second half of a '>>'.
            text = self.text[self.tokens[j + 2].start:self.tokens[hi - 1].end]
            return ("param", text[:-1].strip())
        return None

    def collect_fixtures(self):
        for i, t in enumerate(self.tokens):
            if t.kind != "id" or t.text not in ("class", "struct") or self.tok(i + 1).kind != "id":
                continue
            if self.is_punct(i - 1, "<") or self.is_punct(i - 1, ",") or self.tok(i - 1).text == "enum":
                continue
            j = i + 2
            if self.tok(j).text == "final":
                j += 1
            if not self.is_punct(j, ":"):
                continue
            open_brace = j + 1
            while open_brace < len(self.tokens) and not (
                    self.is_punct(open_brace, "{") or self.is_punct(open_brace, ";")):
                if self.tokens[open_brace].text in OPENERS:
                    open_brace = matching(self.tokens, open_brace)
                open_brace += 1
            if not self.is_punct(open_brace, "{"):
                continue
            bases = split_top(self.tokens, j + 1, open_brace, angles=True)
            record = {"name": self.tok(i + 1).text, "keyword": t.text, "index": i,
                      "colon": j, "open": open_brace, "close": matching(self.tokens, open_brace),
                      "bases": bases, "gtest_bases": [], "param": None, "parent": None,
                      "template": self.tok(i - 1).text == ">" or self.is_punct(i - 1, ">")}
            for part in bases:
                kind = self.gtest_base(*part)
                if kind:
                    record["gtest_bases"].append(part)
                    if kind[0] == "param":
                        record["param"] = kind[1]
                else:
                    words = [self.tokens[k].text for k in range(*part)]
                    words = [w for w in words if w not in ("public", "protected", "private",
                                                           "virtual")]
                    if words and words[0] in self.fixtures:
                        record["parent"] = words[0]
                        record["param"] = record["param"] or self.fixtures[words[0]]["param"]
            if record["gtest_bases"] or record["parent"]:
                self.fixtures[record["name"]] = record

    def members(self, fixture):
        """Indices of tokens at the fixture's own member level."""
        depth = 0
        for j in range(fixture["open"] + 1, fixture["close"]):
            t = self.tokens[j]
            if t.kind == "punct" and t.text in OPENERS:
                depth += 1
            elif t.kind == "punct" and t.text in CLOSERS:
                depth -= 1
            elif depth == 0:
                yield j

    def special_member(self, fixture, kind):
        """A SetUp, TearDown, constructor or destructor defined in the class: (first declarator
        token, last declarator token before '{' or ':', '{' index, '}' index), or 'declared' for
        one declared only, or None."""
        name = fixture["name"]
        for j in self.members(fixture):
            t = self.tokens[j]
            if t.kind != "id":
                continue
            if kind in ("SetUp", "TearDown"):
                if t.text != kind or not self.is_punct(j + 1, "(") or not self.is_punct(j + 2, ")"):
                    continue
                first = j - 1 if self.tok(j - 1).text == "void" else j
                if self.tok(first - 1).text == "virtual":
                    first -= 1
            elif kind == "destructor":
                if t.text != name or not self.is_punct(j - 1, "~"):
                    continue
                first = j - 1
                if self.tok(first - 1).text == "virtual":
                    first -= 1
            else:
                if t.text != name or self.is_punct(j - 1, "~") or not self.is_punct(j + 1, "("):
                    continue
                if self.tok(j - 1).text not in ("{", ";", ":", "}", "explicit", "public",
                                                "protected", "private"):
                    continue
                first = j - 1 if self.tok(j - 1).text == "explicit" else j
            close_paren = matching(self.tokens, j + 1)
            k = close_paren + 1
            while self.tok(k).text in ("override", "final", "noexcept", "const"):
                k += 1
            if self.is_punct(k, "{") or self.is_punct(k, ":"):
                brace = k
                if self.is_punct(k, ":"):
                    # Past the member initialisers, `a_(1)` or `b_{2}`, to the body.
                    brace = k + 1
                    while not (self.is_punct(brace, "{") and (
                            self.is_punct(brace - 1, ")") or self.is_punct(brace - 1, "}"))):
                        if self.tokens[brace].text in OPENERS:
                            brace = matching(self.tokens, brace)
                        brace += 1
                return (first, k - 1, brace, matching(self.tokens, brace), close_paren)
            return "declared"
        return None

    def rewrite_fixture(self, fixture):
        name = fixture["name"]
        t = self.tokens
        # The GoogleTest base goes; a fixture of this file stays as the base.
        if len(fixture["gtest_bases"]) == len(fixture["bases"]):
            self.edit(t[fixture["colon"] - 1].end, t[fixture["open"]].start, " ")
        else:
            for lo, hi in fixture["gtest_bases"]:
                following = hi if self.is_punct(hi, ",") else None
                if following is not None:
                    self.edit(t[lo].start, t[following + 1].start, "")
                else:
                    self.edit(t[lo - 1].start, t[hi - 1].end, "")
        for j in range(fixture["colon"], fixture["open"]):
            self.handled.add(j)
        default_access = "public" if fixture["keyword"] == "struct" else "private"

        setup = self.special_member(fixture, "SetUp")
        teardown = self.special_member(fixture, "TearDown")
        constructor = self.special_member(fixture, "constructor")
        destructor = self.special_member(fixture, "destructor")
        for member, what in ((setup, "SetUp"), (teardown, "TearDown")):
            if member == "declared":
                self.leave(fixture["index"], f"{name}::{what} defined outside the class",
                           f"make it the body of {name}'s "
                           f"{'constructor' if what == 'SetUp' else 'destructor'}")
        setup = setup if setup != "declared" else None
        teardown = teardown if teardown != "declared" else None

        # The base's SetUp and TearDown run as its constructor and destructor now.
        self.drop_chained_calls(fixture)

        # SetUp: the constructor.
        if fixture["param"] is not None:
            if constructor is not None:
                self.leave(fixture["index"], f"constructor of the parameterised fixture {name}",
                           f"give it a parameter `const {fixture['param']}& param` and "
                           f"initialise param_ with it")
            else:
                body = " SetUp(); " if setup else ""
                if fixture["parent"]:
                    restore = "\n public:" if default_access == "public" else "\n private:"
                    block = (f"\n public:\n  explicit {name}(const ParamType& param) : "
                             f"{fixture['parent']}(param) {{{body}}}\n{restore}")
                else:
                    restore = "\n public:" if default_access == "public" else ""
                    block = (f"\n public:\n  using ParamType = {fixture['param']};\n"
                             f"  explicit {name}(const ParamType& param) : param_(param) "
                             f"{{{body}}}\n  [[nodiscard]] const ParamType& GetParam() const "
                             f"{{ return param_; }}\n\n private:\n  ParamType param_;\n\n"
                             f"{restore}")
                self.edit(t[fixture["open"]].end, t[fixture["open"]].end, block)
            if setup:
                self.edit_tokens(setup[0], setup[1], "void SetUp()")
        elif setup:
            if constructor is None:
                self.edit_tokens(setup[0], setup[1], f"{name}()")
            elif constructor == "declared":
                self.leave(fixture["index"], f"{name}::SetUp with a constructor defined outside "
                           "the class", "move SetUp's body to the end of the constructor")
            else:
                self.edit_tokens(setup[0], setup[1], "void SetUp()")
                close = t[constructor[3]]
                self.edit(close.start, close.start, "SetUp(); ")

        # TearDown: the destructor, which a fatal check in it needs to leave by exception.
        fatal = bool(teardown) and FATAL_MACROS.search(
            self.span_text(teardown[2], teardown[3] + 1)) is not None
        throwing = " noexcept(false)" if fatal else ""
        if destructor not in (None, "declared"):
            for j in range(destructor[4] + 1, destructor[1] + 1):
                if t[j].text == "override":
                    if throwing:
                        self.edit_tokens(j, j, throwing.strip())
                    else:
                        self.remove_tokens(j, j)
                    throwing = ""
            if throwing:
                self.edit(t[destructor[4]].end, t[destructor[4]].end, throwing)
        if teardown:
            if destructor is None:
                self.edit_tokens(teardown[0], teardown[1], f"~{name}(){throwing}")
            elif destructor == "declared":
                self.leave(fixture["index"], f"{name}::TearDown with a destructor defined outside "
                           "the class", "move TearDown's body to the start of the destructor")
            else:
                self.edit_tokens(teardown[0], teardown[1], "void TearDown()")
                opening = t[destructor[2]]
                self.edit(opening.end, opening.end, " TearDown();")

    def drop_chained_calls(self, fixture):
        """`Base::SetUp();` and `Base::TearDown();` in the fixture's members."""
        t = self.tokens
        bases = set(self.fixtures) | {"Test", "testing"}
        for j in range(fixture["open"] + 1, fixture["close"]):
            if t[j].kind == "id" and t[j].text in ("SetUp", "TearDown") and \
                    self.is_punct(j - 1, "::") and self.tok(j - 2).text in bases and \
                    self.is_punct(j + 1, "(") and self.is_punct(j + 2, ")") and \
                    self.is_punct(j + 3, ";"):
                start = j - 2
                while self.is_punct(start - 1, "::") or self.tok(start - 1).text == "testing":
                    start -= 1
                self.remove_tokens(start, j + 3)

    # ---- declarations -----------------------------------------------------------------------

    def check_disabled(self, i, suite, name):
        if suite.startswith("DISABLED_") or name.startswith("DISABLED_"):
            self.leave(i, f"{self.tokens[i].text}({suite}, {name})", "GoogleTest skips a "
                       "DISABLED_ test, the harness runs it: declare it with "
                       "HARNESS_TEST_WITH(name, {.ignore = true}) or delete it")

    def rewrite_test(self, i):
        call = self.call_args(i)
        if not call or len(call[1]) != 2:
            return None
        close, (suite, name) = call
        suite, name = self.arg_text(suite), self.arg_text(name)
        self.check_disabled(i, suite, name)
        if self.tokens[i].text == "TEST_F":
            if suite not in self.fixtures:
                self.leave(i, f"TEST_F({suite}, {name}): fixture {suite} is not in this file",
                           "drop its testing::Test base; SetUp becomes its constructor, "
                           "TearDown its destructor")
            self.edit_tokens(i, close, f'HARNESS_FIXTURE_TEST_NAMED("{suite}.{name}", {suite})')
        else:
            self.edit_tokens(i, close, f'HARNESS_TEST_NAMED("{suite}.{name}")')
        return close + 1

    def rewrite_test_p(self, i):
        call = self.call_args(i)
        if not call or len(call[1]) != 2:
            return None
        close, (suite, name) = call
        suite, name = self.arg_text(suite), self.arg_text(name)
        self.check_disabled(i, suite, name)
        self.param_tests.setdefault(suite, []).append(name)
        self.param_test_sites.setdefault(suite, i)
        if suite not in self.fixtures or self.fixtures[suite]["param"] is None:
            self.leave(i, f"TEST_P({suite}, {name}): fixture {suite} is not in this file",
                       "give it a constructor taking the parameter")
        body = f"{suite}_{name}_Test"
        self.edit_tokens(i, close, f"struct {body} : {suite} {{\n  using {suite}::{suite};\n"
                                   f"  void body();\n}};\nvoid {body}::body()")
        # The suite's instantiations above this test get its tables after its body.
        tables = [self.table_test(suite, name, display, rows)
                  for display, rows in self.instantiations.get(suite, [])]
        if tables and self.is_punct(close + 1, "{"):
            body_end = self.tokens[matching(self.tokens, close + 1)]
            self.edit(body_end.end, body_end.end, "\n" + "\n".join(tables).rstrip("\n"))
        return close + 1

    @staticmethod
    def table_test(suite, name, display, rows):
        return (f'HARNESS_TABLE_TEST_NAMED("{display}.{name}", {rows}) {{\n'
                f"  {suite}_{name}_Test(row.param).body();\n}}\n")

    def generator_rows(self, lo, hi):
        """The values a generator makes, as C++ initialisers, or ('runtime', loop header,
        element) for ValuesIn and Range over values the script cannot count."""
        j = lo
        if self.is_punct(j, "::"):
            j += 1
        if self.tok(j).text == "testing" and self.is_punct(j + 1, "::"):
            j += 2
        self.handled.update(range(lo, j + 1))
        kind = self.tok(j).text
        call = self.call_args(j)
        if not call or call[0] != hi - 1:
            return None
        args = call[1]
        texts = [self.arg_text(a) for a in args]
        if kind == "Values":
            return texts
        if kind == "Bool" and not texts:
            return ["false", "true"]
        if kind == "Range" and len(texts) in (2, 3):
            numbers = [re.fullmatch(r"-?\d+", x) for x in texts]
            if all(numbers):
                begin, end = int(texts[0]), int(texts[1])
                step = int(texts[2]) if len(texts) == 3 else 1
                if step > 0:
                    return [str(v) for v in range(begin, end, step)]
            step = texts[2] if len(texts) == 3 else "1"
            return ("runtime", f"for (auto value = {texts[0]}; value < {texts[1]}; "
                               f"value = value + {step})", "value")
        if kind == "ValuesIn" and len(texts) == 1:
            return ("runtime", f"for (const auto& value : {texts[0]})", "value")
        if kind == "ValuesIn" and len(texts) == 2:
            return ("runtime", f"for (auto it = {texts[0]}; it != {texts[1]}; ++it)", "*it")
        if kind == "Combine" and args:
            parts = [self.generator_rows(*a) for a in args]
            if any(p is None or isinstance(p, tuple) for p in parts):
                return None
            return ["{" + ", ".join(combo) + "}" for combo in itertools.product(*parts)]
        return None

    def rewrite_instantiation(self, i):
        call = self.call_args(i)
        if not call or len(call[1]) < 3:
            return None
        close, args = call
        prefix, suite = self.arg_text(args[0]), self.arg_text(args[1])
        self.instantiated.add(suite)
        end = close + 1 if self.is_punct(close + 1, ";") else close
        if len(args) > 3:
            self.leave(i, f"INSTANTIATE_TEST_SUITE_P({prefix}, {suite}, ...) with a name "
                       "generator", "rows are labelled by their index: put a `label` of your "
                       "own in the rows of the HARNESS_TABLE_TEST_NAMED")
            self.handled.update(range(i, close + 1))
            return close + 1
        fixture = self.fixtures.get(suite)
        tests = self.param_tests.get(suite, [])
        if fixture is None or fixture["param"] is None:
            self.leave(i, f"INSTANTIATE_TEST_SUITE_P({prefix}, {suite}, ...): fixture {suite} "
                       "is not in this file", "declare the rows and a HARNESS_TABLE_TEST_NAMED "
                       "per test")
            self.handled.update(range(i, close + 1))
            return close + 1
        rows = self.generator_rows(*args[2])
        if rows is None:
            self.leave(i, f"INSTANTIATE_TEST_SUITE_P({prefix}, {suite}, "
                       f"{self.arg_text(args[2])})", "a generator the script cannot expand: "
                       "write the rows of the HARNESS_TABLE_TEST_NAMED by hand")
            self.handled.update(range(i, close + 1))
            return close + 1
        param = fixture["param"]
        row_type = f"{suite}_row"
        rows_name = f"{prefix}_{suite}_rows" if prefix else f"{suite}_rows"
        out = []
        if not fixture.get("row_declared"):
            fixture["row_declared"] = True
            out.append(f"struct {row_type} {{\n  std::string label;\n  {suite}::ParamType param;\n}};\n")
        if isinstance(rows, tuple):
            self.need_vector = True
            _, loop, element = rows
            out.append(f"const std::vector<{row_type}> {rows_name} = [] {{\n"
                       f"  std::vector<{row_type}> rows;\n  {loop} {{\n"
                       f"    rows.push_back({{std::to_string(rows.size()), {element}}});\n"
                       f"  }}\n  return rows;\n}}();\n")
        else:
            values = ",\n    ".join(f'{{"{n}", {v}}}' for n, v in enumerate(rows))
            out.append(f"const {row_type} {rows_name}[] = {{\n    {values}}};\n")
        display = f"{prefix}/{suite}" if prefix else suite
        self.instantiations.setdefault(suite, []).append((display, rows_name))
        for name in tests:
            out.append(self.table_test(suite, name, display, rows_name))
        self.edit_tokens(i, end, "\n".join(out).rstrip("\n"))
        return end + 1

    def type_labels(self, i, types_text):
        """type_label specialisations for the types of `types_text` that have none yet, closing
        and reopening the namespaces around position i; '' when none are needed."""
        types = self.type_lists.get(types_text)
        if types is None:
            if re.fullmatch(r"[\w:]+", types_text) and types_text not in BUILTIN_LABELS and \
                    not types_text.startswith("harness::"):
                self.leave(i, f"types {types_text}", "not declared in this file as a list of "
                           "testing::Types: give each type a harness::type_label")
            return ""
        needed = []
        for spelled in types:
            normal = re.sub(r"\s+", " ", spelled).strip()
            if normal in BUILTIN_LABELS or normal.lstrip(":") in BUILTIN_LABELS or \
                    normal in self.labelled:
                continue
            self.labelled.add(normal)
            needed.append(normal)
        if not needed:
            return ""
        scopes = self.enclosing(i)
        if any(kind != "namespace" for kind, _ in scopes):
            self.leave(i, f"types {types_text} used inside a class or function",
                       "give each type a harness::type_label at namespace scope")
            return ""
        close = "".join(f"}}  // namespace {n}\n".replace(" \n", "\n") for _, n in
                        reversed(scopes))
        reopen = "".join(f"namespace {n} {{\n".replace("namespace  {", "namespace {") for _, n in
                         scopes)
        labels = "".join(f"template <>\nstruct harness::type_label<{n}> {{\n"
                         f"  static constexpr std::string_view value = \"{n}\";\n}};\n"
                         for n in needed)
        return close + labels + reopen

    def rewrite_typed_suite(self, i):
        call = self.call_args(i)
        if not call:
            return None
        close, args = call
        suite = self.arg_text(args[0])
        types_text = self.types_argument(args[1])
        end = close + 1 if self.is_punct(close + 1, ";") else close
        if len(args) > 2:
            self.leave(i, f"TYPED_TEST_SUITE({suite}, ...) with a name generator",
                       "types are labelled by harness::type_label: specialise it")
        self.typed_suites[suite] = types_text
        labels = self.type_labels(i, types_text).rstrip("\n")
        if labels:
            self.edit_tokens(i, end, labels)
        else:
            self.remove_tokens(i, end)
        return end + 1

    def types_argument(self, part):
        """The types argument as it reads after the rewrite (testing::Types -> harness::types)."""
        text = self.arg_text(part)
        return re.sub(r"(?:::)?(?:testing::)?\bTypes\s*<", "harness::types<", text)

    def rewrite_typed_test(self, i):
        call = self.call_args(i)
        if not call or len(call[1]) != 2:
            return None
        close, (suite, name) = call
        suite, name = self.arg_text(suite), self.arg_text(name)
        self.check_disabled(i, suite, name)
        body = f"{suite}_{name}_Test"
        fixture = self.fixtures.get(suite)
        if fixture is None:
            self.leave(i, f"{self.tokens[i].text}({suite}, {name}): fixture {suite} is not in "
                       "this file", "drop its testing::Test base; SetUp becomes its constructor, "
                       "TearDown its destructor")
        out = (f"template <class T>\nstruct {body} : {suite}<T> {{\n  using TypeParam = T;\n"
               f"  using TestFixture = {suite}<T>;\n  void body();\n}};\n")
        if self.tokens[i].text == "TYPED_TEST":
            types_text = self.typed_suites.get(suite)
            if types_text is None:
                self.leave(i, f"TYPED_TEST({suite}, {name}) without TYPED_TEST_SUITE",
                           "name the types in HARNESS_TYPED_TEST_NAMED")
                types_text = "/* types */"
            out += (f'HARNESS_TYPED_TEST_NAMED("{suite}.{name}", {types_text}) {{\n'
                    f"  {body}<T>().body();\n}}\n")
        else:
            self.typed_p_tests.setdefault(suite, []).append(name)
            self.typed_p_sites.setdefault(suite, i)
        out += f"template <class T>\nvoid {body}<T>::body()"
        self.edit_tokens(i, close, out)
        return close + 1

    def rewrite_register(self, i):
        call = self.call_args(i)
        if not call:
            return None
        close, args = call
        suite = self.arg_text(args[0])
        self.registered[suite] = [self.arg_text(a) for a in args[1:]]
        return self.drop_statement(i)

    def rewrite_typed_instantiation(self, i):
        call = self.call_args(i)
        if not call or len(call[1]) < 3:
            return None
        close, args = call
        prefix, suite = self.arg_text(args[0]), self.arg_text(args[1])
        self.instantiated.add(suite)
        types_text = self.types_argument(args[2])
        end = close + 1 if self.is_punct(close + 1, ";") else close
        if len(args) > 3:
            self.leave(i, f"INSTANTIATE_TYPED_TEST_SUITE_P({prefix}, {suite}, ...) with a name "
                       "generator", "types are labelled by harness::type_label: specialise it")
        names = self.registered.get(suite)
        if names is None:
            self.leave(i, f"INSTANTIATE_TYPED_TEST_SUITE_P({prefix}, {suite}, ...) without "
                       "REGISTER_TYPED_TEST_SUITE_P before it", "write a "
                       "HARNESS_TYPED_TEST_NAMED per test")
            self.handled.update(range(i, close + 1))
            return close + 1
        display = f"{prefix}/{suite}" if prefix else suite
        out = self.type_labels(i, types_text)
        for name in names:
            out += (f'HARNESS_TYPED_TEST_NAMED("{display}.{name}", {types_text}) {{\n'
                    f"  {suite}_{name}_Test<T>().body();\n}}\n")
        self.edit_tokens(i, end, out.rstrip("\n"))
        return end + 1

    def drop_statement(self, i):
        call = self.call_args(i)
        if not call:
            return None
        close = call[0]
        end = close + 1 if self.is_punct(close + 1, ";") else close
        self.remove_tokens(i, end)
        return end + 1

    def rewrite_main(self, i):
        close = matching(self.tokens, i + 1)
        if not self.is_punct(close + 1, "{"):
            return None
        body_end = matching(self.tokens, close + 1)
        allowed = {"testing", "InitGoogleTest", "RUN_ALL_TESTS", "return", "argc", "argv", "::",
                   "(", ")", "&", ";", ","}
        if all(self.tokens[j].text in allowed for j in range(close + 2, body_end)):
            start = i - 1
            self.edit(self.tokens[start].start, self.tokens[body_end].end,
                      "// main() comes from harness::harness_main.")
            self.handled.update(range(start, body_end + 1))
            return body_end + 1
        self.leave(i, "main()", "it does more than run the tests: keep it with "
                   "`return harness::run_tests(harness::registered_tests(), argc, argv);` and "
                   "link harness::harness, or move its work into the tests")
        for j in range(close + 2, body_end):
            if self.tokens[j].text in ("InitGoogleTest", "RUN_ALL_TESTS", "testing"):
                self.handled.add(j)
        return None

    # ---- checks -----------------------------------------------------------------------------

    def message_after(self, close):
        """The `<< ...` message after a macro call that ends at tokens[close]: (text or None,
        index of the last token of the statement before ';')."""
        if not self.is_punct(close + 1, "<<"):
            return None, close
        end = self.statement_end(close + 1)
        if end is None:
            return None, close
        parts = split_top(self.tokens, close + 2, end, separator="<<")
        texts = [self.span_text(a, b).strip() for a, b in parts]
        return self.message_expression(texts), end - 1

    def message_expression(self, parts):
        if all(is_literal_string(p) for p in parts):
            return " ".join(parts)
        self.need_sstream = True
        return ("[&] {\n    std::ostringstream message;\n    message << " + " << ".join(parts) +
                ";\n    return message.str();\n  }()")

    def rewrite_assertion(self, i):
        name = self.tokens[i].text
        if name in LEFT_REASONS or name.startswith(LEFT_PREFIXES):
            # Reported by report_leftovers; its arguments stay as they are, with it.
            call = self.call_args(i)
            if call:
                self.handled.update(range(i + 1, call[0] + 1))
                return call[0] + 1
            return None
        call = self.call_args(i)
        if not call:
            return None
        close, args = call
        texts = [self.arg_text(a) for a in args]
        message, last = self.message_after(close)
        fatal = name.startswith("ASSERT_")
        suffix = name.split("_", 1)[1] if "_" in name else name
        extra = f", {message}" if message else ""
        if name in ("SUCCEED", "GTEST_SUCCEED"):
            end = last + 1 if self.is_punct(last + 1, ";") else last
            self.edit_tokens(i, end, "{}")
            return end + 1
        if name in ("ADD_FAILURE", "FAIL", "GTEST_FAIL"):
            text = message or '"Failed"'
            call_text = (f"harness::expect(false, {text})" if name == "ADD_FAILURE"
                         else f"harness::fail({text})")
        elif name == "ADD_FAILURE_AT" and len(texts) == 2:
            call_text = (f"harness::expect(false, {message or chr(34) + 'Failed' + chr(34)}, "
                         f"{{{texts[0]}, static_cast<std::uint_least32_t>({texts[1]}), 0}})")
        elif name == "GTEST_SKIP":
            call_text = f"harness::skip({message or chr(34) * 2})"
        elif suffix in ("TRUE", "FALSE") and len(texts) == 1:
            macro = "HARNESS_CHECK" if fatal else "HARNESS_EXPECT"
            condition = texts[0]
            if suffix == "FALSE":
                condition = f"!{condition}" if is_postfix(condition) else f"!({condition})"
            elif needs_parentheses(condition):
                condition = f"({condition})"
            call_text = f"{macro}({condition}{extra})"
        elif suffix in COMPARISONS and len(texts) == 2:
            function = ("check_" if fatal else "expect_") + COMPARISONS[suffix]
            call_text = f"harness::{function}({texts[0]}, {texts[1]}{extra})"
        elif suffix == "NEAR" and len(texts) == 3:
            function = "check_near" if fatal else "expect_near"
            call_text = f"harness::{function}({texts[0]}, {texts[1]}, {texts[2]}{extra})"
        elif suffix in ("FLOAT_EQ", "DOUBLE_EQ") and len(texts) == 2:
            # GoogleTest's FLOAT_EQ and DOUBLE_EQ: at most 4 units in the last place apart.
            kind = "float" if suffix == "FLOAT_EQ" else "double"
            function = "check_near_ulps" if fatal else "expect_near_ulps"
            call_text = (f"harness::{function}(static_cast<{kind}>({texts[0]}), "
                         f"static_cast<{kind}>({texts[1]}), 4{extra})")
        elif suffix == "THROW" and len(texts) == 2:
            function = "check_throws" if fatal else "expect_throws"
            call_text = (f"harness::{function}<{texts[1]}>([&] {{ {texts[0]}; }}{extra})")
        elif suffix == "ANY_THROW" and len(texts) == 1:
            function = "check_throws" if fatal else "expect_throws"
            call_text = f"harness::{function}([&] {{ {texts[0]}; }}{extra})"
        elif suffix == "NO_THROW" and len(texts) == 1:
            function = "check_nothrow" if fatal else "expect_nothrow"
            call_text = f"harness::{function}([&] {{ {texts[0]}; }}{extra})"
        else:
            return None
        self.edit_tokens(i, last, call_text)
        return last + 1

    def rewrite_trace(self, i):
        call = self.call_args(i)
        if not call or len(call[1]) != 1:
            return None
        close, args = call
        text = self.arg_text(args[0])
        message = text if is_literal_string(text) else self.message_expression([f"({text})"])
        line = self.line_of(self.tokens[i].start)
        self.edit_tokens(i, close, f"const harness::context trace_{line}({message})")
        return close + 1

    # ---- what is left -----------------------------------------------------------------------

    def report_leftovers(self):
        for suite, site in self.param_test_sites.items():
            if suite not in self.instantiated:
                self.leave(site, f"TEST_P({suite}, ...) without INSTANTIATE_TEST_SUITE_P in this "
                           "file", "it has no tests: declare its rows and a "
                           "HARNESS_TABLE_TEST_NAMED per test here")
        for suite, names in self.typed_p_tests.items():
            if suite not in self.instantiated:
                self.leave(self.typed_p_sites[suite], f"TYPED_TEST_P({suite}, ...) without "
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
        self.edits.sort(key=lambda e: (e[0], e[1]))
        out = []
        pos = 0
        for start, end, replacement in self.edits:
            if start < pos:
                raise ValueError(f"overlapping rewrites at line {self.line_of(start)}")
            out.append(self.text[pos:start])
            out.append(replacement)
            pos = end
        out.append(self.text[pos:])
        result = "".join(out)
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


def is_postfix(expression):
    """Whether `expression` is a name, a call, a member access or a subscript, which `!` can
    precede without parentheses."""
    tokens = tokenize(expression)
    depth = 0
    for t in tokens:
        if t.kind == "punct" and t.text in OPENERS:
            depth += 1
        elif t.kind == "punct" and t.text in CLOSERS:
            depth -= 1
        elif depth == 0 and t.kind == "punct" and t.text not in ("::", ".", "->"):
            return False
    return bool(tokens) and tokens[0].kind == "id"


def needs_parentheses(condition):
    """Whether HARNESS_CHECK would take `condition` apart wrongly: operators that bind more
    loosely than a comparison (&&, ||, ?:, assignment, bitwise &, |, ^, a comma)."""
    tokens = tokenize(condition)
    depth = 0
    for t in tokens:
        if t.kind != "punct":
            continue
        if t.text in OPENERS:
            depth += 1
        elif t.text in CLOSERS:
            depth -= 1
        elif depth == 0 and (t.text in ("&&", "||", "?", "&", "|", "^", ",", "=") or
                             (t.text.endswith("=") and t.text not in ("==", "!=", "<=", ">="))):
            return True
    return False


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input")
    parser.add_argument("-o", "--output", help="where to write the result (default: stdout)")
    options = parser.parse_args(argv)
    try:
        with open(options.input, encoding="utf-8") as source:
            text = source.read()
    except OSError as error:
        print(f"{options.input}: {error.strerror}", file=sys.stderr)
        return 2
    try:
        migration = Migration(options.input, text)
        result = migration.run()
    except ValueError as error:
        print(f"{options.input}: cannot rewrite: {error}", file=sys.stderr)
        return 2
    except Exception as error:  # pylint: disable=broad-except
        # A construct the script does not expect; 1 must keep meaning "left for a person".
        print(f"{options.input}: cannot rewrite: {type(error).__name__}: {error}",
              file=sys.stderr)
        return 2
    if options.output:
        with open(options.output, "w", encoding="utf-8") as output:
            output.write(result)
    else:
        sys.stdout.write(result)
    for line, construct, why in sorted(set(migration.left)):
        print(f"{options.input}:{line}: left for a person: {construct} ({why})", file=sys.stderr)
    return 1 if migration.left else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
