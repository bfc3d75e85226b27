// Device file values (see DeviceValue.h).
#include "DeviceValue.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace drvxsim {

namespace {

std::string Number(double v) { return ShortestNumber(v); }

bool ParseWhole(const std::string& text, long long& value) {
  // 20 characters hold the longest decimal value, "-9223372036854775808".
  if (text.empty() || text.size() > 20) return false;
  char* end = nullptr;
  errno = 0;
  // The base is picked here rather than by strtoll, so "010" is 10 and not octal 8. A sign before
  // "0x" leaves base 10, where the "x" stops the parse and the text is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  // strtoll reports overflow only through errno, hence the zeroing above. It also accepts a
  // leading space, tab or plus sign, which the search refuses.
  return errno == 0 && end != nullptr && *end == '\0' && text.find_first_of(" \t+") == std::string::npos;
}

// Both limits are inclusive: with a maximum of 30, 30 passes and 31 fails.
bool CheckLimits(const StateVar& var, double v, std::string& why) {
  if (var.min && v < *var.min) {
    why = "is below the minimum " + Number(*var.min);
    return false;
  }
  if (var.max && v > *var.max) {
    why = "is above the maximum " + Number(*var.max);
    return false;
  }
  return true;
}

}  // namespace

std::string ShortestNumber(double v) {
  char buffer[32];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, v);
  // to_chars writes no terminating null, so the length comes from end.ptr; the shortest form of a
  // double fits well within 32 characters.
  return std::string(buffer, end.ptr);
}

// canonical is written only on success. Different spellings of a number meet in one text: the Int
// "0x1F" becomes "31", the Number "2.50" becomes "2.5".
bool NormaliseValue(const StateVar& var, const std::string& text, std::string& canonical, std::string& why) {
  switch (var.type) {
    case ValueType::Int: {
      long long v = 0;
      if (!ParseWhole(text, v)) {
        why = "is not a whole number";
        return false;
      }
      if (!CheckLimits(var, static_cast<double>(v), why)) return false;
      canonical = std::to_string(v);
      return true;
    }
    case ValueType::Number: {
      char* end = nullptr;
      const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
      // Empty text is tested by itself because strtod would leave end on the terminator and pass
      // it as 0. The finite test must precede the limits, since a NaN compares false with both and
      // would slip through.
      if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) {
        why = "is not a number";
        return false;
      }
      if (!CheckLimits(var, v, why)) return false;
      canonical = Number(v);
      return true;
    }
    case ValueType::Bool:
      if (text == "1" || text == "true" || text == "on") {
        canonical = "1";
        return true;
      }
      if (text == "0" || text == "false" || text == "off") {
        canonical = "0";
        return true;
      }
      why = "is not one of 1, 0, true, false, on, off";
      return false;
    case ValueType::String:
      if (!var.values.empty() && std::find(var.values.begin(), var.values.end(), text) == var.values.end()) {
        why = "is not one of the allowed values";
        return false;
      }
      canonical = text;
      return true;
  }
  return false;
}

bool ParseCardWord(const std::string& text, std::uint32_t max, std::uint32_t& value, std::string& why) {
  long long v = 0;
  // The comparison is made in 64 bits, before narrowing, so -1 is refused instead of wrapping to
  // 4294967295.
  if (!ParseWhole(text, v) || v < 0 || v > static_cast<long long>(max)) {
    why = "is not a whole number from 0 to " + std::to_string(max);
    return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// This expects text from NormaliseValue: a Bool given as "true" would count as false here. For a
// String only emptiness matters, so "0" is true.
bool IsTrue(const StateVar& var, const std::string& canonical) {
  switch (var.type) {
    case ValueType::Bool: return canonical == "1";
    case ValueType::Int:
    case ValueType::Number: return std::strtod(canonical.c_str(), nullptr) != 0.0;
    case ValueType::String: return !canonical.empty();
  }
  return false;
}

}  // namespace drvxsim
