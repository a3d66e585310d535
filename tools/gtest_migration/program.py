"""What belongs to the file and the program: the #include, using-declarations of GoogleTest's
names, and a main() that only runs the tests."""
import re

from .names import CONVERTED_TESTING_NAMES
from .tokens import matching


class ProgramRewrites:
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
