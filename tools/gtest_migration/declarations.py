"""GoogleTest's declarations as the harness's: named tests, fixture tests, table tests for TEST_P
and its instantiations, typed tests with their type labels."""
import itertools
import re

from .names import BUILTIN_LABELS
from .tokens import OPENERS, matching, split_top


class DeclarationRewrites:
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

    def check_disabled(self, i, suite, name):
        if suite.startswith("DISABLED_") or name.startswith("DISABLED_"):
            self.leave(i, f"{self.tokens[i].text}({suite}, {name})", "GoogleTest skips a "
                       "DISABLED_ test, the harness runs it: declare it with "
                       "HARNESS_TEST_WITH(name, {.ignore = true}) or delete it")

    def test_declaration(self, i):
        """For TEST, TEST_F, TEST_P, TYPED_TEST or TYPED_TEST_P at i with its suite and name:
        (close index, suite, name), a DISABLED_ one named as left; None for any other form."""
        call = self.call_args(i)
        if not call or len(call[1]) != 2:
            return None
        close, (suite, name) = call
        suite, name = self.arg_text(suite), self.arg_text(name)
        self.check_disabled(i, suite, name)
        return close, suite, name

    def rewrite_test(self, i):
        declared = self.test_declaration(i)
        if declared is None:
            return None
        close, suite, name = declared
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
        declared = self.test_declaration(i)
        if declared is None:
            return None
        close, suite, name = declared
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

    def instantiation(self, i):
        """For INSTANTIATE_TEST_SUITE_P or INSTANTIATE_TYPED_TEST_SUITE_P at i: (close index,
        argument ranges, prefix, suite), the suite marked instantiated; None for too few
        arguments."""
        call = self.call_args(i)
        if not call or len(call[1]) < 3:
            return None
        close, args = call
        prefix, suite = self.arg_text(args[0]), self.arg_text(args[1])
        self.instantiated.add(suite)
        return close, args, prefix, suite

    def rewrite_instantiation(self, i):
        instantiated = self.instantiation(i)
        if instantiated is None:
            return None
        close, args, prefix, suite = instantiated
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
        row_type = f"{suite}_row"
        rows_name = f"{prefix}_{suite}_rows" if prefix else f"{suite}_rows"
        out = []
        if not fixture.get("row_declared"):
            fixture["row_declared"] = True
            out.append(f"struct {row_type} {{\n  std::string label;\n"
                       f"  {suite}::ParamType param;\n}};\n")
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
        declared = self.test_declaration(i)
        if declared is None:
            return None
        close, suite, name = declared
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
            self.typed_p_sites.setdefault(suite, i)
        out += f"template <class T>\nvoid {body}<T>::body()"
        self.edit_tokens(i, close, out)
        return close + 1

    def rewrite_register(self, i):
        call = self.call_args(i)
        if not call:
            return None
        _, args = call
        suite = self.arg_text(args[0])
        self.registered[suite] = [self.arg_text(a) for a in args[1:]]
        return self.drop_statement(i)

    def rewrite_typed_instantiation(self, i):
        instantiated = self.instantiation(i)
        if instantiated is None:
            return None
        close, args, prefix, suite = instantiated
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
