// The set-up program's log (/log FILE): one line a step, each with the local
// time, written through at once so that a log of a run that is killed still
// shows how far it came. A log that was never opened takes every line and
// writes nothing. Owned by the program's entry; used on the main thread only.
#pragma once

#include <string>

#include "platform/Handle.h"

class SetupLog {
public:
  SetupLog() = default;
  SetupLog(const SetupLog&) = delete;
  SetupLog& operator=(const SetupLog&) = delete;

  // Creates (or empties) the file at `path`, taken as given. Returns false,
  // with the system's reason in `error`, when it cannot be written.
  bool Open(const std::wstring& path, std::string& error);

  // Writes one line (ANSI text; CR and LF in it are written as \r and \n).
  void Line(const std::string& text);

private:
  plat::UniqueHandle file_;
};

// The system's message for a Win32 error code, without its line break, and
// the code: "The system cannot find the file specified. (error 2)".
std::string SystemMessage(unsigned long code);
