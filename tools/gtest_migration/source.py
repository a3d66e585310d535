"""The source being rewritten: its tokens, positions and lines, the edits to make and what is
left for a person."""
import bisect
import re

from .tokens import CLOSERS, OPENERS, Token, matching, split_top, tokenize


class SourceText:
    def __init__(self, text):
        self.text = text
        self.tokens = tokenize(text)
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
        self.edits = []  # (start, end, replacement)
        self.left = []  # (line, construct, why)
        self.handled = set()  # token indices rewritten or deliberately kept
        self.brace_kinds = self.classify_braces()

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

    def apply_edits(self):
        """The text with every edit made; edits never overlap."""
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
        return "".join(out)
