// TraceLog: the interface's traces as vornaterm shows them, each with the
// time since the program started in milliseconds and its direction:
//   [    12.3 ms] [to card] ?ver
// to the console (--trace), to a file (--log FILE), or both.
//
// Threads: Line runs on whichever thread the interface traces on (the main
// thread for what goes to the card, the line pump for what comes from it);
// the console serialises its own lines, fileMutex_ guards the file. The
// start time is fixed at construction.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "Console.h"

namespace vornaterm {

class TraceLog {
public:
  // Opens (creates or empties) the file when `file` is not empty; throws
  // plat::Exception naming it when it cannot.
  TraceLog(Console& console, bool toConsole, const std::string& file);

  // Direction 1: to the card; 0: from the card (the interface's convention).
  void Line(std::int32_t direction, const std::string& text);

  // "[    12.3 ms] [to card] text" (no line end).
  static std::string Format(double ms, std::int32_t direction, const std::string& text);

private:
  double ElapsedMs() const;

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  Console& console_;
  const bool toConsole_;
  std::int64_t start_ = 0;
  std::int64_t frequency_ = 1;
  std::mutex fileMutex_;
  std::unique_ptr<std::FILE, FileCloser> file_;  // guarded by fileMutex_
};

}  // namespace vornaterm
