"""GoogleTest fixtures as native ones: the testing::Test base goes, SetUp becomes the constructor
and TearDown the destructor, and a parameterised fixture takes its parameter in its constructor."""
from .names import FATAL_MACROS
from .tokens import CLOSERS, OPENERS, matching, split_top

# What SetUp and TearDown become.
ROLES = {"SetUp": "constructor", "TearDown": "destructor"}


class FixtureRewrites:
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
            if self.is_punct(i - 1, "<") or self.is_punct(i - 1, ",") or \
                    self.tok(i - 1).text == "enum":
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
        token, last declarator token before '{' or ':', '{' index, '}' index, ')' index of its
        parameters), or 'declared' for one declared only, or None."""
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
                if self.tok(k - 1).text == "noexcept" and self.is_punct(k, "("):
                    k = matching(self.tokens, k) + 1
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
                           f"make it the body of {name}'s {ROLES[what]}")
        setup = setup if setup != "declared" else None
        teardown = teardown if teardown != "declared" else None

        # The base's SetUp and TearDown run as its constructor and destructor now.
        chained = self.drop_chained_calls(fixture)
        parent = self.fixtures.get(fixture["parent"])
        for member, what in ((setup, "SetUp"), (teardown, "TearDown")):
            if member and parent and what not in chained and \
                    self.special_member(parent, what) not in (None, "declared"):
                self.leave(fixture["index"], f"{name}::{what} without {parent['name']}::{what}()",
                           f"{parent['name']}'s {what} runs anyway now, as its {ROLES[what]}: "
                           "check that this is what the test needs")

        # SetUp: the constructor.
        if fixture["param"] is not None:
            if constructor is not None:
                self.leave(fixture["index"], f"constructor of the parameterised fixture {name}",
                           f"give it a parameter `const {fixture['param']}& param` and "
                           f"initialise param_ with it")
            else:
                body = " SetUp(); " if setup else ""
                if parent and parent["param"] is not None:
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
            if any(t[j].text == "noexcept" for j in range(destructor[4] + 1, destructor[1] + 1)):
                throwing = ""  # said already, whichever way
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
        """Drops `Base::SetUp();` and `Base::TearDown();` in the fixture's members; returns which
        of the two it found."""
        found = set()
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
                found.add(t[j].text)
        return found
