// 8-bit string helpers in the system's ANSI code page.
#pragma once

#include <string>

namespace plat {

// Locale-aware upper-casing of an ANSI string (the system's rules for the
// current code page, so letters beyond ASCII are handled as well).
std::string AnsiUpperCase(const std::string& s);

}  // namespace plat
