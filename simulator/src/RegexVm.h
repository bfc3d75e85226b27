// RegexVm: runs a compiled pattern (RegexParser.h) over a whole command, as
// a Pike VM: every alternative advances in step, one byte at a time, each
// instruction at most once per byte, so the time is proportional to the
// command's length times the program's size and the memory to the
// program's size; it never backtracks and never recurses. Groups follow
// ECMAScript's choice among ambiguous matches (the first alternative, the
// greedy or lazy count); a group inside a repeat keeps what it took last.
//
// Stateless; any thread.
#pragma once

#include <string>
#include <vector>

#include "RegexParser.h"

namespace drvxsim {

// True when `program` matches all of `text`; `groups` then holds the whole
// text and each group's text (index 1..groupCount; "" for a group that took
// no part).
bool RegexFullMatch(const RegexProgram& program, const std::string& text, std::vector<std::string>& groups);

}  // namespace drvxsim
