// The set-up program's command line (see SetupOptions.h).
#include "setup/SetupOptions.h"

#include <windows.h>

namespace {

// The explicit length and the -1 (ends at the null) compare both texts whole: "/QUIET" matches
// "/quiet", "/quietly" does not. Ordinal comparison keeps the result independent of the user's
// locale.
bool SameOption(const std::wstring& arg, const wchar_t* option) {
  return CompareStringOrdinal(arg.c_str(), static_cast<int>(arg.size()), option, -1, TRUE) == CSTR_EQUAL;
}

// An argument as it may be quoted in a message: ANSI, at most 64 characters.
std::string Shown(const std::wstring& arg) {
  const std::wstring head = arg.substr(0, 64);
  std::string text(head.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, head.c_str(), static_cast<int>(head.size()), &text[0],
                                    static_cast<int>(text.size()), nullptr, nullptr);
  // Cuts the buffer to the bytes written; a failed conversion gives 0 and so an empty text. An
  // argument of 70 characters comes out as its first 64 and "...".
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return arg.size() > head.size() ? text + "..." : text;
}

bool Refuse(std::string& error, const std::string& why) {
  error = why;
  return false;
}

}  // namespace

bool ParseSetupOptions(const std::vector<std::wstring>& args, SetupOptions& options, std::string& error) {
  // Old values must go first: a leftover `help` or `log` would be taken for a repeated option
  // below.
  options = SetupOptions{};
  // A pass of its own, because the loop below stops at the first refusal: for "/bad /quiet" it
  // never reaches "/quiet", yet the caller needs `quiet` to report the error.
  for (const std::wstring& arg : args) {
    if (SameOption(arg, L"/quiet")) options.quiet = true;
  }
  // options.quiet is already set by the first pass, so it cannot tell a first "/quiet" from a
  // second.
  bool quietSeen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    if (SameOption(arg, L"/quiet")) {
      if (quietSeen) return Refuse(error, "/quiet is given twice");
      quietSeen = true;
    } else if (SameOption(arg, L"/?")) {
      if (options.help) return Refuse(error, "/? is given twice");
      options.help = true;
    } else if (SameOption(arg, L"/log")) {
      if (options.log) return Refuse(error, "/log is given twice");
      // The bounds test must come first, and the empty test before [0] is read below.
      if (i + 1 >= args.size() || args[i + 1].empty()) return Refuse(error, "/log needs a file name");
      if (args[i + 1][0] == L'/') {
        return Refuse(error, "/log needs a file name, not \"" + Shown(args[i + 1]) +
                                 "\" (a file name must not begin with /)");
      }
      options.log = true;
      // Steps over the file name, so that it is not read as an option: in "/log a.txt /quiet" i
      // goes from 0 to 1, and the loop resumes at 2.
      options.logPath = args[++i];
    } else {
      return Refuse(error, "unknown argument \"" + Shown(arg) + "\"");
    }
  }
  return true;
}

const char* SetupUsage() {
  return "Usage: VornaSetup.exe [/quiet] [/log FILE] [/?]\r\n"
         "\r\n"
         "Installs the DriverX driver for the Vorna-PCI card.\r\n"
         "\r\n"
         "  /quiet     no dialog; the exit code tells the outcome:\r\n"
         "             0 installed, 1603 failed, 1622 log not writable,\r\n"
         "             1639 bad arguments\r\n"
         "  /log FILE  write every step and its outcome to FILE\r\n"
         "  /?         show this text and install nothing\r\n"
         "\r\n"
         "Without /quiet the outcome is shown in a dialog and the exit code\r\n"
         "is 0.\r\n";
}
