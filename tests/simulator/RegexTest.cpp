// The device files' regular expressions: what the linear-time matcher takes
// and what it gives (whole-command matches, groups by ECMAScript's choice),
// the patterns it refuses with their reason, and patterns that make a
// backtracking matcher run for minutes or overflow its stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegexParser.h"
#include "RegexVm.h"

namespace {

using drvxsim::CompileRegex;
using drvxsim::RegexFullMatch;
using drvxsim::RegexProgram;

struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
  std::vector<std::string> groups;  // 1.. when it matches
};

class RegexMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatch, MatchesTheWholeTextAndTakesTheGroups) {
  const MatchCase& c = GetParam();
  RegexProgram program;
  std::string error;
  ASSERT_TRUE(CompileRegex(c.pattern, program, error)) << error;
  std::vector<std::string> groups;
  ASSERT_EQ(RegexFullMatch(program, c.text, groups), c.matches) << c.pattern << " on " << c.text;
  if (!c.matches) return;
  ASSERT_EQ(groups.size(), c.groups.size() + 1);
  EXPECT_EQ(groups[0], c.text);
  for (std::size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(groups[g + 1], c.groups[g]) << "group " << g + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexMatch,
    ::testing::Values(
        MatchCase{"set voltage ([0-9.]+)", "set voltage 12.5", true, {"12.5"}},
        MatchCase{"set voltage ([0-9.]+)", "set voltage 12.5 ", false, {}},  // the whole command or nothing
        MatchCase{"abc", "xabc", false, {}},
        MatchCase{"\\?echo(?: (.*))?", "?echo", true, {""}},  // a group that took no part is empty
        MatchCase{"\\?echo(?: (.*))?", "?echo a b", true, {"a b"}},
        MatchCase{"\\?chan 0{0,5}2", "?chan 000002", true, {}},
        MatchCase{"\\?chan 0{0,5}2", "?chan 0000002", false, {}},
        MatchCase{"!send ([0-9]{1,6})", "!send 1234567", false, {}},
        MatchCase{"(a+)(a*)", "aaa", true, {"aaa", ""}},      // greedy first
        MatchCase{"(a+?)(a*)", "aaa", true, {"a", "aa"}},     // lazy first
        MatchCase{"(a|ab)(c|bcd)(d*)", "abcd", true, {"a", "bcd", ""}},  // the first alternative that leads to a match
        MatchCase{"(?<v>-?\\d+)\\s*V", "-12 V", true, {"-12"}},
        MatchCase{"[^a-c\\d]x[-.]", "zx-", true, {}},
        MatchCase{"[^a-c\\d]x[-.]", "bx.", false, {}},
        MatchCase{"\\w+\\b \\Bx", "ab x", false, {}},
        MatchCase{"^\\x41\\u0042.$", "ABc", true, {}},
        MatchCase{"(a*)*b", "aab", true, {"aa"}},  // a loop that could go on empty ends
        MatchCase{"(?:(x)|y){2}", "xy", true, {"x"}},
        MatchCase{"\\.\\*\\{\\}", ".*{}", true, {}},
        MatchCase{"[]", "", false, {}},
        MatchCase{"(a+?){1,3}?", "aaa", true, {"a"}},  // a lazy count takes each further round before a longer one
        MatchCase{"(a+?){0,2}?", "aaa", true, {"aa"}},
        MatchCase{"(a+)+b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, {}}),  // instant, not exponential
    [](const ::testing::TestParamInfo<MatchCase>& info) { return "Case" + std::to_string(info.index); });

struct RefusedCase {
  const char* name;
  std::string pattern;
  const char* error;  // the start of the reason
};

class RegexRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RegexRefused, IsRefusedWithItsReason) {
  RegexProgram program;
  std::string error;
  EXPECT_FALSE(CompileRegex(GetParam().pattern, program, error));
  EXPECT_EQ(error.substr(0, std::string(GetParam().error).size()), GetParam().error) << error;
}

std::string Nested(int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); }
std::string Terms(int count) {
  std::string p;
  for (int i = 0; i < count; ++i) p += "a|";
  return p + "a";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RegexRefused,
    ::testing::Values(
        RefusedCase{"Unclosed", "(open", "a \"(\" that is not closed at character 1"},
        RefusedCase{"Unopened", "a)", "a \")\" that closes no group at character 2"},
        RefusedCase{"NothingToRepeat", "*a", "nothing to repeat at character 1"},
        RefusedCase{"RepeatOfRepeat", "a**", "a repeat of a repeat"},
        RefusedCase{"Backreference", "(a)\\1", "\\1 is a backreference, which is not supported"},
        RefusedCase{"NamedBackreference", "(?<n>a)\\k<n>", "\\k<n> is a backreference, which is not supported"},
        RefusedCase{"ReferenceToNoGroup", "a\\k<n>", "\\k<n> names no group at character 2"},
        RefusedCase{"Lookahead", "a(?=b)", "lookahead and lookbehind"},
        RefusedCase{"UnknownEscape", "\\q", "an unknown escape \\q"},
        RefusedCase{"BadRange", "[z-a]", "a range whose end is below its start"},
        RefusedCase{"CountTooLarge", "a{1001}", "a count above 1000"},
        RefusedCase{"ProgramTooLarge", "(a{1000}){1000}", "the pattern is too large"},
        RefusedCase{"RepeatsOfNothing", "(?:(?:){1000}){1000}", "the pattern is too large"},
        RefusedCase{"DeepNesting", Nested(10000), "the pattern is 20001 characters long, at most 1024"},
        RefusedCase{"NestedPastTheLimit", Nested(33), "groups nested more than 32 deep at character 33"},
        RefusedCase{"ManyTerms", Terms(24000), "the pattern is 48001 characters long, at most 1024"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
