// The card tools' command-line pieces (see OptionArgs.h).
#include "OptionArgs.h"

#include <cstdlib>

namespace cardlines {

// Recognises one option at the caller's position in the argument list, and reads bounded decimal
// numbers.
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                     bool& present) {
  const std::string& arg = args[i];
  if (arg == name) {
    present = i + 1 < args.size();
    // Leaves i on the value, so the caller's own increment passes it; the next argument is taken
    // even if it looks like an option.
    if (present) value = args[++i];
    return true;
  }
  if (arg.compare(0, name.size() + 1, name + "=") == 0) {
    value = arg.substr(name.size() + 1);
    present = true;
    return true;
  }
  return false;
}

bool ParseDecimal(const std::string& text, unsigned long lo, unsigned long hi, unsigned long& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoul(text.c_str(), nullptr, 10);  // nine digits always fit
  return value >= lo && value <= hi;
}

}  // namespace cardlines
