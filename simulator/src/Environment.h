// Reading the simulator's environment settings (DRVXSIM_*). A setting with
// a value it does not know is never read as something else: the readers
// below keep the default for it and add one line naming the setting and
// what it takes to `problems`, which the machine reports on standard error
// and in the log. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace drvxsim {

using Problems = std::vector<std::string>;

// True and the value when the variable is set (also when set to ""), of
// any length.
bool EnvText(const char* name, std::string& value);
// The line that refuses a setting's value: `NAME="value" refused: takes;
// fallback holds`.
std::string RefusedSetting(const char* name, const std::string& value, const std::string& takes,
                           const std::string& fallback);
// A switch: 1/0, true/false, on/off, yes/no; `fallback` when unset or "".
// A bad value keeps `fallback` and adds a line to `problems` (if given).
bool EnvFlag(const char* name, bool fallback, Problems* problems);
// A decimal whole number within lo..hi; `fallback` when unset or "". A bad
// value keeps `fallback` and adds a line to `problems` (if given).
int EnvNumber(const char* name, int fallback, int lo, int hi, Problems* problems);
// Splits "a,b , c" into trimmed, non-empty items.
std::vector<std::string> SplitList(const std::string& text);
// Parses a card list ("0,1"); false when an item is not a number 0..65535.
bool ParseCardList(const std::string& text, std::vector<int>& cards);

}  // namespace drvxsim
