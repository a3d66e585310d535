"""C++ source as tokens for the rewrite: brackets matched, arguments split, comments and
strings kept whole; and the few questions the rewrite asks of an expression."""
import re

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
DIRECTIVE = re.compile(r"[ \t]*#")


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
            match = DIRECTIVE.match(text, pos)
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
        kind = match.lastgroup  # "raw", not the "delim" inside it
        if kind == "space":
            line_start = "\n" in match.group()
        elif kind == "comment":
            line_start = line_start and "\n" in match.group()  # a // comment holds no line end
        else:
            tokens.append(Token("str" if kind == "raw" else kind, match.group(), pos, match.end()))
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


def is_literal_string(text):
    return re.fullmatch(r'\s*(?:(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"\s*)+', text) is not None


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
