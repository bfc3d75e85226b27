// Reading the simulator's environment settings (DRVXSIM_*). Stateless; any
// thread.
#pragma once

#include <string>
#include <vector>

namespace drvxsim {

// True and the value when the variable is set (also when set to "").
bool EnvText(const char* name, std::string& value);
// The variable as a decimal integer, `fallback` when unset or not a number.
int EnvInt(const char* name, int fallback);
// Splits "a,b , c" into trimmed, non-empty items.
std::vector<std::string> SplitList(const std::string& text);
// Parses a card list ("0,1"); false when an item is not a number 0..65535.
bool ParseCardList(const std::string& text, std::vector<int>& cards);

}  // namespace drvxsim
