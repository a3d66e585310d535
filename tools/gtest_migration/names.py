"""GoogleTest's names the rewrite knows: what it leaves for a person and why, what it
converts, and the types harness/typed.hpp labels already."""
import re

DEATH = "death test: harness::check_exits / check_crashes in harness/death.hpp"
NOT_FATAL_CHECKED = "a fatal check stops the whole test: call the statement as it is"
FAILURES_UNCHECKED = "no check on failures of checks: test the code under test instead"
FAILED_SO_FAR = "use the bool that harness::expect... returns"
SUITE_STATE = "tests run in parallel and in any order: share state through a function-local static"
ENVIRONMENT = "set up shared state in a function-local static"
LISTENERS = "no listener API: read the harness's report (--format json, JUnit)"
FLAGS = "no flags: the harness's command line and environment"
LEFT_REASONS = {
    "EXPECT_DEATH": DEATH, "ASSERT_DEATH": DEATH,
    "EXPECT_DEBUG_DEATH": DEATH, "ASSERT_DEBUG_DEATH": DEATH,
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
    "EXPECT_NO_FATAL_FAILURE": NOT_FATAL_CHECKED, "ASSERT_NO_FATAL_FAILURE": NOT_FATAL_CHECKED,
    "EXPECT_FATAL_FAILURE": FAILURES_UNCHECKED, "EXPECT_NONFATAL_FAILURE": FAILURES_UNCHECKED,
    "EXPECT_HRESULT_SUCCEEDED": "no HRESULT check: HARNESS_EXPECT(SUCCEEDED(hr))",
    "ASSERT_HRESULT_SUCCEEDED": "no HRESULT check: HARNESS_CHECK(SUCCEEDED(hr))",
    "RecordProperty": "no native replacement: write the value to the test's output",
    "HasFatalFailure": "a fatal check (check_..., HARNESS_CHECK) stops the whole test already",
    "HasFailure": FAILED_SO_FAR, "HasNonfatalFailure": FAILED_SO_FAR,
    "SetUpTestSuite": SUITE_STATE, "TearDownTestSuite": SUITE_STATE,
    "SetUpTestCase": SUITE_STATE, "TearDownTestCase": SUITE_STATE,
    "AddGlobalTestEnvironment": ENVIRONMENT, "Environment": ENVIRONMENT,
    "TestEventListener": LISTENERS, "EmptyTestEventListener": LISTENERS,
    "TestEventListeners": LISTENERS,
    "UnitTest": "no UnitTest API: read the harness's report (--format json, JUnit)",
    "TestInfo": "no TestInfo API: the harness's report names each test",
    "TestPartResult": LISTENERS,
    "FRIEND_TEST": "a native test's class has no name to befriend: test through the public "
                   "interface",
    "GTEST_FLAG": FLAGS, "GTEST_FLAG_GET": FLAGS, "GTEST_FLAG_SET": FLAGS,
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
