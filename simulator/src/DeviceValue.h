// The values of a device file's state and of the card's published words: a
// text (as a template renders it, or as the file writes it) checked against
// its type and limits and put into its canonical form. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "DeviceModel.h"

namespace drvxsim {

// The shortest text that reads back as `v` ("12.5", "1234567.5", "1e+21").
std::string ShortestNumber(double v);

// True and the canonical text ("5", "1", "2.5", the text itself) when `text`
// is a value of `var`; else false and why ("is not a whole number", "is above
// the maximum 30").
bool NormaliseValue(const StateVar& var, const std::string& text, std::string& canonical, std::string& why);

// A whole number in decimal or 0x-hex within 0..max; else false and why.
bool ParseCardWord(const std::string& text, std::uint32_t max, std::uint32_t& value, std::string& why);

// State values that count as true for "while": a Bool "1", a number other
// than 0, a non-empty text.
bool IsTrue(const StateVar& var, const std::string& canonical);

}  // namespace drvxsim
