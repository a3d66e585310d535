"""GoogleTest's assertions, explicit results and traces as the harness's checks, their `<<`
messages as message arguments."""
from .names import COMPARISONS, LEFT_PREFIXES, LEFT_REASONS
from .tokens import is_literal_string, is_postfix, needs_parentheses, split_top


class CheckRewrites:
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
        failure = message or '"Failed"'
        if name in ("SUCCEED", "GTEST_SUCCEED"):
            end = last + 1 if self.is_punct(last + 1, ";") else last
            self.edit_tokens(i, end, "{}")
            return end + 1
        if name in ("ADD_FAILURE", "FAIL", "GTEST_FAIL"):
            call_text = (f"harness::expect(false, {failure})" if name == "ADD_FAILURE"
                         else f"harness::fail({failure})")
        elif name == "ADD_FAILURE_AT" and len(texts) == 2:
            call_text = (f"harness::expect(false, {failure}, "
                         f"{{{texts[0]}, static_cast<std::uint_least32_t>({texts[1]}), 0}})")
        elif name == "GTEST_SKIP":
            skipped = message or '""'
            call_text = f"harness::skip({skipped})"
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
