#!/usr/bin/env python3
"""Rewrites a Catch2 test source (v2 and v3 spellings) to the harness's native API.

Usage:
  migrate_from_catch2.py FILE [-o OUTPUT]    write the result to OUTPUT (default: standard output)
  migrate_from_catch2.py --in-place FILE...  rewrite each FILE

Every construct it cannot rewrite is left as it was (so that the file does not build until a
person has seen to it) and reported on standard error, one line each:

  FILE:LINE: left for a person: CONSTRUCT (why / native replacement)

Exit status: 0 when everything was rewritten, 1 when something was left for a person (the output
is written all the same), 2 for a usage error or a file that cannot be read or taken apart.

Only code is rewritten: comments and string literals stay as they are. The rewritten code keeps
the line numbers of the original, but for the lines of includes that the first Catch2 include
becomes.
"""
import argparse
import re
import sys
from dataclasses import dataclass, field

# ---------------------------------------------------------------------------------------------
# Tokens


@dataclass
class Token:
    kind: str  # ident, number, string, punct, space, comment, directive
    text: str
    line: int


PUNCTUATORS = sorted(["::", "&&", "||", "<<=", ">>=", "<<", ">>", "->*", "->", "==", "!=", "<=>",
                      "<=", ">=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
                      "...", ".*", "##"], key=len, reverse=True)
STRING_START = re.compile(r'(?:u8|u|U|L)?R?"|(?:u8|u|U|L)?\'')
IDENT = re.compile(r"[A-Za-z_]\w*")
NUMBER = re.compile(r"\.?\d(?:[eEpP][+-]|[\w.']|)*")


class SourceError(Exception):
    pass


def tokenize(text, first_line=1):
    tokens = []
    at = 0
    line = first_line
    line_start = True  # only blanks since the last line end: a `#` starts a directive
    n = len(text)
    while at < n:
        c = text[at]
        start = at
        kind = None
        if c in " \t\r\f\v\n":
            while at < n and text[at] in " \t\r\f\v\n":
                at += 1
            kind = "space"
        elif text.startswith("//", at):
            end = text.find("\n", at)
            at = n if end < 0 else end
            kind = "comment"
        elif text.startswith("/*", at):
            end = text.find("*/", at + 2)
            if end < 0:
                raise SourceError(f"line {line}: a comment that is never closed")
            at = end + 2
            kind = "comment"
        elif c == "#" and line_start:
            while at < n and text[at] != "\n":
                if text[at] == "\\" and text.startswith("\n", at + 1):
                    at += 2
                    continue
                if text.startswith("/*", at):
                    end = text.find("*/", at + 2)
                    at = n if end < 0 else end + 2
                    continue
                at += 1
            kind = "directive"
        else:
            string = STRING_START.match(text, at)
            if string and (string.group(0).endswith('"') or string.group(0).endswith("'")):
                at = scan_literal(text, at, string.group(0), line)
                kind = "string" if string.group(0).endswith('"') else "char"
            elif IDENT.match(text, at):
                at = IDENT.match(text, at).end()
                kind = "ident"
            elif NUMBER.match(text, at):
                at = NUMBER.match(text, at).end()
                kind = "number"
            else:
                for p in PUNCTUATORS:
                    if text.startswith(p, at):
                        at += len(p)
                        break
                else:
                    at += 1
                kind = "punct"
        piece = text[start:at]
        tokens.append(Token(kind, piece, line))
        if kind == "space" or kind == "comment":
            if "\n" in piece:
                line_start = True
        else:
            line_start = False
        line += piece.count("\n")
    return tokens


def scan_literal(text, at, opener, line):
    at += len(opener)
    if opener.endswith('R"'):
        paren = text.find("(", at)
        if paren < 0:
            raise SourceError(f"line {line}: a raw string without its `(`")
        closer = ")" + text[at:paren] + '"'
        end = text.find(closer, paren)
        if end < 0:
            raise SourceError(f"line {line}: a raw string that is never closed")
        return end + len(closer)
    quote = opener[-1]
    while at < len(text):
        if text[at] == "\\":
            at += 2
            continue
        if text[at] == quote:
            return at + 1
        if text[at] == "\n":
            break
        at += 1
    raise SourceError(f"line {line}: a literal that is never closed")


def significant(tokens, start, end):
    return [i for i in range(start, end) if tokens[i].kind not in ("space", "comment")]


def joined(tokens, start, end):
    return "".join(t.text for t in tokens[start:end])


# ---------------------------------------------------------------------------------------------
# What is rewritten, what is left

CHECKS = {  # name: (fatal, kind)
    "REQUIRE": (True, "expr"), "CHECK": (False, "expr"),
    "REQUIRE_FALSE": (True, "false"), "CHECK_FALSE": (False, "false"),
    "REQUIRE_THROWS": (True, "throws"), "CHECK_THROWS": (False, "throws"),
    "REQUIRE_THROWS_AS": (True, "throws_as"), "CHECK_THROWS_AS": (False, "throws_as"),
    "REQUIRE_THROWS_WITH": (True, "throws_with"), "CHECK_THROWS_WITH": (False, "throws_with"),
    "REQUIRE_NOTHROW": (True, "nothrow"), "CHECK_NOTHROW": (False, "nothrow"),
    "REQUIRE_THAT": (True, "that"), "CHECK_THAT": (False, "that"),
    "STATIC_REQUIRE": (True, "static"), "STATIC_CHECK": (False, "static"),
    "STATIC_REQUIRE_FALSE": (True, "static_false"), "STATIC_CHECK_FALSE": (False, "static_false"),
}

BDD_PREFIXES = {"GIVEN": "Given: ", "AND_GIVEN": "And given: ", "WHEN": "When: ",
                "AND_WHEN": "And when: ", "THEN": "Then: ", "AND_THEN": "And: "}

GENERATORS = "a generator runs the test once per value; native: HARNESS_TABLE_TEST(name, rows)"
LISTENERS = ("the harness has no listener or reporter API; read its JSON Lines "
             "(--format json) or JUnit report instead")
TYPED = "native: HARNESS_TYPED_TEST(name, types...)"
TYPE_LIST = "native: HARNESS_TYPED_TEST(name, harness::types<...>)"
BENCHMARKS = "the harness runs no benchmarks; measure with Google Benchmark or hyperfine"
CHECKED_BRANCH = ("a failed condition that does not fail the test; native: an if on the "
                  "condition, with HARNESS_EXPECT where a failure counts")
MAIN = ("harness::harness_main supplies main (or write HARNESS_MAIN()); move set-up into the "
        "tests or fixtures, Catch2's command line is not the harness's")
LEFT = {
    "GENERATE": GENERATORS, "GENERATE_COPY": GENERATORS, "GENERATE_REF": GENERATORS,
    "TEMPLATE_TEST_CASE": TYPED, "TEMPLATE_TEST_CASE_SIG": TYPED,
    "TEMPLATE_PRODUCT_TEST_CASE": TYPED, "TEMPLATE_LIST_TEST_CASE": TYPE_LIST,
    "TEMPLATE_TEST_CASE_METHOD": TYPED, "TEMPLATE_TEST_CASE_METHOD_SIG": TYPED,
    "TEMPLATE_PRODUCT_TEST_CASE_METHOD": TYPED, "TEMPLATE_LIST_TEST_CASE_METHOD": TYPE_LIST,
    "BENCHMARK": BENCHMARKS, "BENCHMARK_ADVANCED": BENCHMARKS,
    "CATCH_REGISTER_LISTENER": LISTENERS, "CATCH_REGISTER_REPORTER": LISTENERS,
    "CATCH_TRANSLATE_EXCEPTION": "no exception translators; the failure report shows what() of "
                                 "a std::exception",
    "CATCH_REGISTER_ENUM": "native: std::string describe(const E&) in the enum's namespace",
    "CATCH_REGISTER_TAG_ALIAS": "no tag aliases; select by a part of the name or `ctest -L tag`",
    "METHOD_AS_TEST_CASE": "native: HARNESS_FIXTURE_TEST_NAMED(\"name\", fixture) calling the "
                           "method",
    "REGISTER_TEST_CASE": "native: HARNESS_TEST_NAMED(\"name\") calling the function",
    "ANON_TEST_CASE": "native: HARNESS_TEST_NAMED(\"a name\")",
    "TEST_CASE_PERSISTENT_FIXTURE": "the harness makes a fixture for each run of a test; share "
                                    "state through a function-local static",
    "UNSCOPED_INFO": "no unscoped messages; native: a harness::context in the checks' scope",
    "CHECKED_IF": CHECKED_BRANCH, "CHECKED_ELSE": CHECKED_BRANCH,
    "CHECK_NOFAIL": "a check that never fails the test; native: print the value instead",
    "REQUIRE_THROWS_MATCHES": "native: check_throws<E>(callable) returns the exception; check "
                              "its what() with check_that",
    "CHECK_THROWS_MATCHES": "native: expect_throws<E>(callable) returns the exception; check "
                            "its what() with expect_that",
    "Approx": "native: check_near_relative(a, b, fraction) or check_near(a, b, tolerance)",
}
CATCH_NAMES = {  # what follows `Catch::`
    "Session": MAIN,
    "EventListenerBase": LISTENERS, "TestEventListenerBase": LISTENERS,
    "StreamingReporterBase": LISTENERS, "CumulativeReporterBase": LISTENERS,
    "StringMaker": "native: std::string describe(const T&) in T's namespace",
    "MatcherBase": "native: a matcher is any type with matches(const T&) and describe()",
    "MatcherGenericBase": "native: a matcher is any type with matches(const T&) and describe()",
    "Approx": LEFT["Approx"],
    "Generators": GENERATORS,
}
CATCH_OTHER = "Catch2's own API; the harness has no counterpart for it"

MATCHERS = {  # Catch2's name: (native name, how its arguments are taken)
    "ContainsSubstring": ("contains", "value"),
    "VectorContains": ("contains", "value"),
    "Contains": ("contains", "contains"),
    "StartsWith": ("starts_with", "value"),
    "EndsWith": ("ends_with", "value"),
    "Equals": ("eq", "equals"),
    "Matches": ("matches_regex", "value"),
    "IsEmpty": ("is_empty", "none"),
    "SizeIs": ("size_is", "value"),
    "AllMatch": ("each", "matcher"),
    "AnyMatch": ("contains", "matcher"),
    "NoneMatch": ("none", "matcher"),
    "WithinAbs": ("near", "two"),
}
MATCHER_LEFT = {
    "UnorderedEquals": "native: unordered_elements_are(e1, e2, ...)",
    "UnorderedRangeEquals": "native: unordered_elements_are(e1, e2, ...)",
    "RangeEquals": "native: elements_are(e1, e2, ...)",
    "WithinRel": "native: check_near_relative(a, b, fraction)",
    "WithinULP": "native: check_near_ulps(a, b, n)",
    "Approx": "native: check_near_relative per element",
    "Predicate": "native: a matcher type with matches(const T&) and describe()",
    "Message": "native: check_throws<E>(callable).what() with check_that",
    "MessageMatches": "native: check_throws<E>(callable).what() with check_that",
    "IsNaN": "native: check(std::isnan(value))",
    "AllTrue": "native: each(true)", "AnyTrue": "native: contains(true)",
    "NoneTrue": "native: not_(contains(true))",
}

HIDDEN = ("a hidden test (not run unless named); native: HARNESS_TEST_WITH(name, {.ignore = "
          "true}), with an identifier for its name")
SPECIAL_TAGS = {
    ".": HIDDEN, "hide": HIDDEN, "!hide": HIDDEN,
    "!shouldfail": "a test that passes by failing; native: HARNESS_TEST_WITH(name, "
                   "{.should_fail = ...}), with an identifier for its name",
    "!mayfail": "a test whose failures do not count; the harness has no such test",
}


@dataclass
class Migration:
    left: list = field(default_factory=list)  # (line, construct, why)
    needs: set = field(default_factory=set)  # extra includes
    counters: dict = field(default_factory=dict)

    def leave(self, line, construct, why):
        if (line, construct, why) not in self.left:  # twice on a line is one thing to see to
            self.left.append((line, construct, why))

    def unique(self, stem, line):
        key = (stem, line)
        self.counters[key] = self.counters.get(key, 0) + 1
        count = self.counters[key]
        return f"harness_{stem}_{line}" + ("" if count == 1 else f"_{count}")


def is_catch_include(directive):
    found = re.match(r'#\s*include\s*[<"]([^>"]+)[>"]', directive)
    if not found:
        return False
    path = found.group(1)
    return path.startswith("catch2/") or path in ("catch.hpp", "catch_amalgamated.hpp")


def canonical(name):
    """A macro's name without the CATCH_ prefix of CATCH_CONFIG_PREFIX_ALL."""
    if name.startswith("CATCH_"):
        rest = name[len("CATCH_"):]
        if rest in CHECKS or rest in BDD_PREFIXES or rest in ROUTINES or rest in LEFT:
            return rest
    return name


# ---------------------------------------------------------------------------------------------
# The walk


def find_close(tokens, open_index):
    depth = 0
    for i in range(open_index, len(tokens)):
        t = tokens[i]
        if t.kind == "punct" and t.text in "([{":
            depth += 1
        elif t.kind == "punct" and t.text in ")]}":
            depth -= 1
            if depth == 0:
                if t.text != ")":
                    raise SourceError(f"line {t.line}: `{t.text}` closes a `(`")
                return i
    raise SourceError(f"line {tokens[open_index].line}: a `(` that is never closed")


def split_arguments(tokens, start, end, brackets="("):
    """The argument ranges between `start` and `end` (exclusive), split at commas outside the
    brackets given (the preprocessor knows parentheses only)."""
    pieces = []
    depth = 0
    begin = start
    closing = {")": "(", "]": "[", "}": "{"}
    for i in range(start, end):
        t = tokens[i]
        if t.kind != "punct":
            continue
        if t.text in "([{" and t.text in brackets:
            depth += 1
        elif t.text in closing and closing[t.text] in brackets:
            depth -= 1
        elif t.text == "," and depth == 0:
            pieces.append((begin, i))
            begin = i + 1
    pieces.append((begin, end))
    return pieces


def next_significant(tokens, i):
    i += 1
    while i < len(tokens) and tokens[i].kind in ("space", "comment"):
        i += 1
    return i


def previous_significant(tokens, i):
    i -= 1
    while i >= 0 and tokens[i].kind in ("space", "comment"):
        i -= 1
    return i


def convert_range(m, tokens, start, end):
    """The text of tokens[start:end] with every Catch2 construct in it rewritten."""
    out = []
    i = start
    while i < end:
        t = tokens[i]
        if t.kind == "directive":
            out.append(convert_directive(m, t))
            i += 1
            continue
        if t.kind != "ident":
            out.append(t.text)
            i += 1
            continue
        before = previous_significant(tokens, i)
        qualified = before >= 0 and tokens[before].text in ("::", ".", "->")
        name = canonical(t.text)
        after = next_significant(tokens, i)
        called = after < end and tokens[after].text == "("
        if t.text == "Catch" and after < end and tokens[after].text == "::":
            i = leave_catch_name(m, tokens, i, after, end, out)
            continue
        if t.text == "using" and is_catch_using(tokens, i, end):
            semicolon = i
            while tokens[semicolon].text != ";":
                semicolon += 1
            if "literals" in joined(tokens, i, semicolon):
                m.leave(t.line, "Catch::literals", "Approx's literals (1.0_a); native: "
                        "check_near_relative(a, b, fraction)")
                out.append(joined(tokens, i, semicolon + 1))
                i = semicolon + 1
                continue
            # Catch2's namespaces are gone: the names they brought are rewritten where used.
            out.append("\n" * joined(tokens, i, semicolon + 1).count("\n"))
            i = semicolon + 1
            continue
        if not qualified and called and (name in ROUTINES or name in CHECKS or
                                         name in BDD_PREFIXES):
            close = find_close(tokens, after)
            original = joined(tokens, i, close + 1)
            replacement = rewrite_call(m, name, tokens, after + 1, close, t.line)
            if replacement is None:
                m.leave(t.line, t.text, "its arguments are not the ones this script knows")
                replacement = original
            out.append(replacement + "\n" * max(0, original.count("\n") - replacement.count("\n")))
            i = close + 1
            continue
        if not qualified and name in LEFT and (called or name.startswith("TEMPLATE")):
            m.leave(t.line, t.text, LEFT[name])
        elif not qualified and t.text == "main" and called and before >= 0 and \
                tokens[before].text == "int":
            m.leave(t.line, "main", MAIN)
        out.append(t.text)
        i += 1
    return "".join(out)


def is_catch_using(tokens, i, end):
    j = next_significant(tokens, i)
    if j < end and tokens[j].text == "namespace":
        j = next_significant(tokens, j)
    if j < end and tokens[j].text == "::":
        j = next_significant(tokens, j)
    return j < end and tokens[j].text == "Catch"


def leave_catch_name(m, tokens, i, colons, end, out):
    member = next_significant(tokens, colons)
    if member < end and tokens[member].kind == "ident":
        name = tokens[member].text
        if name == "Matchers":
            inner = next_significant(tokens, member)
            inner_name = next_significant(tokens, inner)
            if inner < end and tokens[inner].text == "::" and inner_name < end:
                name = tokens[inner_name].text
        why = CATCH_NAMES.get(name) or MATCHER_LEFT.get(name)
        if name in MATCHERS:
            why = "a matcher outside REQUIRE_THAT and CHECK_THAT; native: harness::" + \
                MATCHERS[name][0] + " in check_that or expect_that"
        m.leave(tokens[i].line, "Catch::" + name, why or CATCH_OTHER)
    else:
        m.leave(tokens[i].line, "Catch::", CATCH_OTHER)
    out.append(tokens[i].text)
    return i + 1


def convert_directive(m, token):
    text = token.text
    if is_catch_include(text):
        if "include" not in m.needs:
            m.needs.add("include")
            return "@@HARNESS_INCLUDES@@"
        return ""
    found = re.match(r"#\s*define\s+(CATCH_CONFIG_\w+)", text)
    if found:
        if found.group(1) == "CATCH_CONFIG_MAIN":
            return ""  # harness::harness_main supplies main
        if found.group(1) == "CATCH_CONFIG_RUNNER":
            m.leave(token.line, "CATCH_CONFIG_RUNNER", MAIN)
        else:
            m.leave(token.line, found.group(1),
                    "configures Catch2 and means nothing to the harness: delete it")
        return text
    if re.match(r"#\s*define\b", text):
        head = re.match(r"#\s*define", text).end()
        for t in tokenize(text[head:], token.line):
            if t.kind == "ident" and (canonical(t.text) in CHECKS or canonical(t.text) in ROUTINES
                                      or canonical(t.text) in BDD_PREFIXES):
                m.leave(token.line, t.text, "a Catch2 macro inside a #define; rewrite the "
                        "macro by hand with the native calls")
                break
    return text


# ---------------------------------------------------------------------------------------------
# Rewriting one call


def literal_only(tokens, start, end):
    """The string literal that is all of tokens[start:end], or None."""
    sig = significant(tokens, start, end)
    if len(sig) == 1 and tokens[sig[0]].kind == "string" and tokens[sig[0]].text.startswith('"'):
        return tokens[sig[0]].text
    return None


def message(m, tokens, start, end, prefix=""):
    """A native string expression for Catch2's streamed message `tokens[start:end]`, with
    `prefix` (plain text) before it."""
    literal = literal_only(tokens, start, end)
    if literal is not None:
        return '"' + c_escape(prefix) + literal[1:]
    if not significant(tokens, start, end):
        return '"' + c_escape(prefix) + '"'
    m.needs.add("sstream")
    streamed = convert_range(m, tokens, start, end).strip()
    head = f'harness_text << "{c_escape(prefix)}" << ' if prefix else "harness_text << "
    return ("[&] { std::ostringstream harness_text; " + head + streamed +
            "; return harness_text.str(); }()")


def c_escape(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def expression(m, tokens, start, end):
    text = convert_range(m, tokens, start, end).strip()
    if len(split_arguments(tokens, start, end)) > 1:
        text = "(" + text + ")"  # a comma outside parentheses would split the macro's arguments
    return text


def callable_of(m, tokens, start, end):
    return "[&] { static_cast<void>(" + convert_range(m, tokens, start, end).strip() + "); }"


def normalised_tags(m, tokens, start, end, line):
    literal = literal_only(tokens, start, end)
    if literal is None:
        return None
    tags = re.findall(r"\[([^\]]*)\]", literal[1:-1])
    if re.sub(r"\[[^\]]*\]", "", literal[1:-1]).strip():
        return None
    for tag in tags:
        key = tag.lower()
        if key in SPECIAL_TAGS or (key.startswith(".") and key != "."):
            m.leave(line, f"[{tag}]", SPECIAL_TAGS.get(key, SPECIAL_TAGS["."]))
        if re.search(r'[;\\\x00-\x1f\x7f"]', tag) or not tag:
            m.leave(line, f"[{tag}]", "the harness refuses a tag that is empty or holds `;`, "
                    "`\\` or a control character; rename it")
    return '"' + "".join(f"[{tag}]" for tag in tags) + '"'


def declaration(m, tokens, args, line, macro, fixture=None, prefix=""):
    if not args or not significant(tokens, *args[0]):
        m.leave(line, macro, "a test without a name; native: HARNESS_TEST_NAMED(\"a name\")")
        return None
    name = literal_only(tokens, *args[0])
    if name is None:
        m.leave(line, macro, "the name is not one string literal; native: HARNESS_TEST_NAMED "
                "takes one")
        return None
    if len(args) > 2:
        return None
    name = '"' + c_escape(prefix) + name[1:]
    parts = [name]
    if fixture is not None:
        parts.append(fixture)
    if len(args) == 2:
        tags = normalised_tags(m, tokens, *args[1], line)
        if tags is None:
            m.leave(line, macro, "the tags are not one string literal of [tags]")
            return None
        if tags != '""':
            parts.append(tags)
    native = "HARNESS_TEST_NAMED" if fixture is None else "HARNESS_FIXTURE_TEST_NAMED"
    return native + "(" + ", ".join(parts) + ")"


def rewrite_call(m, name, tokens, start, end, line):
    if name in CHECKS:
        return rewrite_check(m, name, tokens, start, end, line)
    if name in BDD_PREFIXES:
        return "HARNESS_SECTION(" + message(m, tokens, start, end, BDD_PREFIXES[name]) + ")"
    return ROUTINES[name](m, tokens, start, end, line)


def rewrite_check(m, name, tokens, start, end, line):
    fatal, kind = CHECKS[name]
    verb = "check" if fatal else "expect"
    if kind == "expr":
        return f"HARNESS_{verb.upper()}({expression(m, tokens, start, end)})"
    if kind == "false":
        return f"HARNESS_{verb.upper()}(!({convert_range(m, tokens, start, end).strip()}))"
    if kind == "throws":
        return f"harness::{verb}_throws({callable_of(m, tokens, start, end)})"
    if kind == "nothrow":
        return f"harness::{verb}_nothrow({callable_of(m, tokens, start, end)})"
    if kind == "static":
        return f"static_assert({convert_range(m, tokens, start, end).strip()})"
    if kind == "static_false":
        return f"static_assert(!({convert_range(m, tokens, start, end).strip()}))"
    args = split_arguments(tokens, start, end)
    if len(args) != 2:
        return None
    (a_start, a_end), (b_start, b_end) = args
    if kind == "throws_as":
        exception = joined(tokens, b_start, b_end).strip()
        return f"harness::{verb}_throws<{exception}>({callable_of(m, tokens, a_start, a_end)})"
    if kind == "that":
        value = convert_range(m, tokens, a_start, a_end).strip()
        return f"harness::{verb}_that({value}, {matcher(m, tokens, b_start, b_end, line)})"
    # throws_with: the message of a std::exception, compared with a string or a matcher. The
    # exception is caught as std::exception& to read what(): a check_throws<std::exception> would
    # return a sliced copy, whose what() is no longer the message.
    callable = convert_range(m, tokens, a_start, a_end).strip()
    what = m.unique("what", line)
    sig = significant(tokens, b_start, b_end)
    if sig and tokens[sig[0]].kind == "string":
        compare = f"harness::{verb}_eq({what}, {joined(tokens, b_start, b_end).strip()})"
    elif is_matcher_expression(tokens, b_start, b_end):
        compare = f"harness::{verb}_that({what}, {matcher(m, tokens, b_start, b_end, line)})"
    else:
        compare = f"harness::{verb}_eq({what}, {convert_range(m, tokens, b_start, b_end).strip()})"
    catcher = (f"[&] {{ try {{ static_cast<void>({callable}); }} catch (const std::exception& "
               f"harness_error) {{ {what} = harness_error.what(); throw; }} }}")
    if fatal:
        body = f"harness::check_throws({catcher}); {compare};"
    else:
        body = f"if (harness::expect_throws({catcher})) {{ {compare}; }}"
    return f"do {{ std::string {what}; {body} }} while (false)"


# ---------------------------------------------------------------------------------------------
# Matchers


def matcher_name(tokens, sig, at):
    """The matcher's name at sig[at] after Catch2's qualifications, and the index after it."""
    while at < len(sig) and tokens[sig[at]].text in ("::", "Catch", "Matchers"):
        at += 1
    if at < len(sig) and tokens[sig[at]].kind == "ident":
        return tokens[sig[at]].text, at + 1
    return None, at


def is_matcher_expression(tokens, start, end):
    sig = significant(tokens, start, end)
    at = 0
    while at < len(sig) and tokens[sig[at]].text in ("!", "("):
        at += 1
    name, _ = matcher_name(tokens, sig, at)
    return name in MATCHERS or name in MATCHER_LEFT


def matcher(m, tokens, start, end, line):
    """The native matcher for Catch2's matcher expression, or the expression as it is, left."""
    sig = significant(tokens, start, end)
    parser = MatcherParser(m, tokens, sig)
    try:
        native = parser.parse_or()
        if parser.at != len(sig):
            raise ValueError("an operator this script does not know")
        m.needs.add("matchers")
        return native
    except ValueError as problem:
        original = joined(tokens, start, end).strip()
        m.leave(line, original, str(problem))
        return original


class MatcherParser:
    def __init__(self, m, tokens, sig):
        self.m, self.tokens, self.sig, self.at = m, tokens, sig, 0

    def peek(self):
        return self.tokens[self.sig[self.at]].text if self.at < len(self.sig) else None

    def parse_or(self):
        return self.parse_joined("||", self.parse_and, "harness::any_of")

    def parse_and(self):
        return self.parse_joined("&&", self.parse_unary, "harness::all_of")

    def parse_joined(self, operator, parse_operand, native):
        """Operands joined by `operator`, as one call of `native` on them all."""
        parts = [parse_operand()]
        while self.peek() == operator:
            self.at += 1
            parts.append(parse_operand())
        return parts[0] if len(parts) == 1 else native + "(" + ", ".join(parts) + ")"

    def parse_unary(self):
        if self.peek() == "!":
            self.at += 1
            return "harness::not_(" + self.parse_unary() + ")"
        if self.peek() == "(":
            self.at += 1
            inner = self.parse_or()
            if self.peek() != ")":
                raise ValueError("unbalanced parentheses")
            self.at += 1
            return inner
        name, after = matcher_name(self.tokens, self.sig, self.at)
        if name is None:
            raise ValueError("not a matcher this script knows")
        if name in MATCHER_LEFT:
            raise ValueError(MATCHER_LEFT[name])
        if name not in MATCHERS:
            raise ValueError("not one of Catch2's matchers; native: a type with "
                             "matches(const T&) and describe()")
        if after >= len(self.sig) or self.tokens[self.sig[after]].text != "(":
            raise ValueError("a matcher that is not called")
        open_index = self.sig[after]
        close = find_close(self.tokens, open_index)
        args = split_arguments(self.tokens, open_index + 1, close, "([{")
        if len(args) == 1 and not significant(self.tokens, *args[0]):
            args = []
        while self.at < len(self.sig) and self.sig[self.at] <= close:
            self.at += 1
        return self.native_call(name, args)

    def native_call(self, name, args):
        native, form = MATCHERS[name]
        tokens = self.tokens
        if form == "none":
            if args:
                raise ValueError(f"{name} with arguments")
            return f"harness::{native}()"
        if form == "two" and len(args) != 2:
            raise ValueError(f"{name} takes two arguments")
        if form != "two" and len(args) != 1:
            raise ValueError(f"{name} with a case-sensitivity argument or more: the native "
                             f"string matchers compare case and all; native: harness::{native} on "
                             "a lower-cased copy")
        texts = [convert_range(self.m, tokens, s, e).strip() for s, e in args]
        if form == "two":
            return f"harness::{native}({texts[0]}, {texts[1]})"
        if form == "matcher":
            inner = MatcherParser(self.m, tokens, significant(tokens, *args[0]))
            element = inner.parse_or()
            if name == "NoneMatch":
                return f"harness::not_(harness::contains({element}))"
            return f"harness::{native}({element})"
        if form == "contains" and literal_only(tokens, *args[0]) is None:
            raise ValueError("Contains of a value that is not a string literal: in Catch2 v2 a "
                             "vector argument means every one of its elements; native: "
                             "harness::contains(element) for one element")
        if form == "equals" and literal_only(tokens, *args[0]) is not None:
            return f"harness::eq(std::string({texts[0]}))"
        return f"harness::{native}({texts[0]})"


# ---------------------------------------------------------------------------------------------
# The other macros


def test_case(m, tokens, start, end, line):
    return declaration(m, tokens, split_arguments(tokens, start, end), line, "TEST_CASE")


def scenario(m, tokens, start, end, line):
    return declaration(m, tokens, split_arguments(tokens, start, end), line, "SCENARIO",
                       prefix="Scenario: ")


def test_case_method(m, tokens, start, end, line, macro="TEST_CASE_METHOD", prefix=""):
    args = split_arguments(tokens, start, end)
    if len(args) < 2:
        return None
    fixture = joined(tokens, *args[0]).strip()
    return declaration(m, tokens, args[1:], line, macro, fixture=fixture, prefix=prefix)


def scenario_method(m, tokens, start, end, line):
    return test_case_method(m, tokens, start, end, line, "SCENARIO_METHOD", "Scenario: ")


def section(m, tokens, start, end, line):
    args = split_arguments(tokens, start, end)
    # A second argument is v2's description, which the harness has no place for.
    literal = literal_only(tokens, *args[0])
    if literal is not None:
        return "HARNESS_SECTION(" + literal + ")"
    return "HARNESS_SECTION(" + convert_range(m, tokens, *args[0]).strip() + ")"


def dynamic_section(m, tokens, start, end, line):
    return "HARNESS_SECTION(" + message(m, tokens, start, end) + ")"


def info(m, tokens, start, end, line):
    return (f"const harness::context {m.unique('info', line)}"
            f"({message(m, tokens, start, end)})")


def capture(m, tokens, start, end, line):
    contexts = []
    for s, e in split_arguments(tokens, start, end, "([{"):
        shown = " ".join(joined(tokens, s, e).split())
        value = convert_range(m, tokens, s, e).strip()
        contexts.append(f"const harness::context {m.unique('capture', line)}"
                        f"(\"{c_escape(shown)} := \" + harness::printed({value}))")
    return "; ".join(contexts)


def succeed(m, tokens, start, end, line):
    said = " ".join(joined(tokens, start, end).split())
    return "static_cast<void>(0)" + (f" /* SUCCEED({said}) */" if "*/" not in said else "")


def fail(m, tokens, start, end, line):
    if not significant(tokens, start, end):
        return 'harness::fail("explicit failure")'
    return f"harness::fail({message(m, tokens, start, end)})"


def fail_check(m, tokens, start, end, line):
    if not significant(tokens, start, end):
        return 'harness::expect(false, "explicit failure")'
    return f"harness::expect(false, {message(m, tokens, start, end)})"


def warn(m, tokens, start, end, line):
    m.needs.add("iostream")
    return f"std::cerr << \"warning: \" << {message(m, tokens, start, end)} << '\\n'"


def skip(m, tokens, start, end, line):
    if not significant(tokens, start, end):
        return 'harness::skip("skipped")'
    return f"harness::skip({message(m, tokens, start, end)})"


ROUTINES = {
    "TEST_CASE": test_case, "TEST_CASE_METHOD": test_case_method, "SCENARIO": scenario,
    "SCENARIO_METHOD": scenario_method, "SECTION": section, "DYNAMIC_SECTION": dynamic_section,
    "INFO": info, "CAPTURE": capture, "SUCCEED": succeed, "FAIL": fail, "FAIL_CHECK": fail_check,
    "WARN": warn, "SKIP": skip,
}


# ---------------------------------------------------------------------------------------------
# A file


# Standard headers that Catch2's header brings with it, by the names a test uses from them: the
# file included none of them itself, and the harness's headers do not bring them all.
STANDARD_HEADERS = {
    "vector": "vector", "string": "string", "to_string": "string", "ostringstream": "sstream",
    "istringstream": "sstream", "stringstream": "sstream", "cout": "iostream",
    "cerr": "iostream", "unique_ptr": "memory", "shared_ptr": "memory", "make_unique": "memory",
    "make_shared": "memory", "function": "functional", "sort": "algorithm", "find": "algorithm",
    "map": "map", "set": "set", "logic_error": "stdexcept", "runtime_error": "stdexcept",
    "invalid_argument": "stdexcept", "out_of_range": "stdexcept", "domain_error": "stdexcept",
    "length_error": "stdexcept", "range_error": "stdexcept", "overflow_error": "stdexcept",
    "underflow_error": "stdexcept", "exception": "exception", "chrono": "chrono",
}


def standard_headers(tokens):
    used = set()
    included = set()
    for i, t in enumerate(tokens):
        if t.kind == "directive":
            found = re.match(r"#\s*include\s*<(\w+)>", t.text)
            if found:
                included.add(found.group(1))
        elif t.kind == "ident" and t.text == "std":
            colons = next_significant(tokens, i)
            name = next_significant(tokens, colons)
            if name < len(tokens) and tokens[colons].text == "::" and \
                    tokens[name].text in STANDARD_HEADERS:
                used.add(STANDARD_HEADERS[tokens[name].text])
    return used - included


def includes(needs, tokens):
    lines = ['#include "harness/harness.hpp"']
    if "matchers" in needs:
        lines.append('#include "harness/matchers.hpp"')
    headers = standard_headers(tokens) | {h for h in ("iostream", "sstream") if h in needs}
    for header in sorted(headers):
        lines.append(f"#include <{header}>")
    return "\n".join(lines)


def migrate(text):
    m = Migration()
    tokens = tokenize(text)
    converted = convert_range(m, tokens, 0, len(tokens))
    if "@@HARNESS_INCLUDES@@" in converted:
        converted = converted.replace("@@HARNESS_INCLUDES@@", includes(m.needs, tokens), 1)
    elif converted != text:
        converted = includes(m.needs, tokens) + "\n" + converted
    m.left.sort(key=lambda entry: entry[0])
    return converted, m.left


def main(argv):
    parser = argparse.ArgumentParser(
        description="Rewrite a Catch2 test source to the harness's native API.",
        epilog="Exit status: 0 all rewritten, 1 something left for a person, 2 an error.")
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("-o", "--output", help="where to write the result of the one FILE "
                        "(default: standard output)")
    parser.add_argument("--in-place", action="store_true", help="rewrite each FILE")
    args = parser.parse_args(argv)
    if not args.in_place and len(args.files) != 1:
        parser.error("give one FILE, or --in-place with several")
    if args.in_place and args.output:
        parser.error("--in-place and --output exclude each other")
    status = 0
    for path in args.files:
        try:
            with open(path, encoding="utf-8", newline="") as source:
                text = source.read()
            converted, left = migrate(text)
        except (OSError, UnicodeDecodeError, SourceError) as problem:
            print(f"{path}: cannot rewrite: {problem}", file=sys.stderr)
            return 2
        for line, construct, why in left:
            print(f"{path}:{line}: left for a person: {construct} ({why})", file=sys.stderr)
        if left:
            status = 1
        target = path if args.in_place else args.output
        try:
            if target:
                with open(target, "w", encoding="utf-8", newline="") as out:
                    out.write(converted)
            else:
                sys.stdout.write(converted)
        except OSError as problem:
            print(f"{target}: cannot write: {problem}", file=sys.stderr)
            return 2
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
