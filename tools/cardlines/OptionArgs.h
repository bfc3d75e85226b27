// The command-line pieces the card tools parse alike: an option's value,
// written "--name value" or "--name=value", and a whole decimal number
// within limits. Plain functions without state; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cardlines {

// When args[i] is option `name`, takes its value (advancing i in the
// "--name value" form) and returns true; present tells whether a value was
// there. False, and nothing taken, for any other argument.
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                     bool& present);

// A whole decimal number of at most 9 digits (no sign, no blanks) within
// lo..hi.
bool ParseDecimal(const std::string& text, unsigned long lo, unsigned long hi, unsigned long& value);

}  // namespace cardlines
