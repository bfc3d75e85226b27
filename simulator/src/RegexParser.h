// RegexParser: a device file's regular expression (the ECMAScript subset the
// format documents) compiled to a program for the linear-time matcher in
// RegexVm.h. Only constructs that match in time linear in the command are
// taken: backreferences and lookaround are refused, with the reason. The
// pattern's length, its nesting and the size of its program are bounded
// (kRegex* below), so compiling takes bounded time and stack too.
//
// Stateless; any thread. A program is plain data, shared read-only.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

namespace drvxsim {

constexpr std::size_t kRegexPatternMax = 1024;  // characters of one pattern
constexpr int kRegexNestingMax = 32;            // groups inside groups
constexpr int kRegexGroupsMax = 99;             // capturing groups ({1}..{99})
constexpr int kRegexCountMax = 1000;            // the largest n in {n} / {n,m}
constexpr std::size_t kRegexProgramMax = 4000;  // instructions of one pattern's program

struct RegexInst {
  enum class Op {
    Byte,        // the byte `arg`
    Any,         // any byte but a line end (\n, \r)
    Class,       // a byte in classes[arg]
    Split,       // go on at `arg` and, at lower priority, at `arg2`
    Jump,        // go on at `arg`
    Save,        // note the position in capture slot `arg`
    AssertBegin, // ^
    AssertEnd,   // $
    WordEdge,    // \b
    NotWordEdge, // \B
    Match
  } op = Op::Match;
  int arg = 0;
  int arg2 = 0;
};

struct RegexProgram {
  std::vector<RegexInst> code;  // starts at 0
  std::vector<std::bitset<256>> classes;
  int groupCount = 0;
  std::vector<std::string> groupNames;  // per group (index 0 = group 1); "" when unnamed
};

// Compiles `pattern` (bytes). False and one line saying what is wrong, and
// where in the pattern, when it cannot be taken.
bool CompileRegex(const std::string& pattern, RegexProgram& out, std::string& error);

}  // namespace drvxsim
