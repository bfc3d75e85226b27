// Timed trace lines to the console and a log file (see TraceLog.h).
#include "TraceLog.h"

#include <windows.h>

#include "LineText.h"
#include "platform/Exceptions.h"

namespace vornaterm {

namespace {

// Stamps trace events with the milliseconds since construction and sends each line to the console,
// the log file, both or neither. Line formats once and hands the same text to both outputs.
std::int64_t Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

TraceLog::TraceLog(Console& console, bool toConsole, const std::string& file)
    : console_(console), toConsole_(toConsole), start_(Counter()) {
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) frequency_ = frequency.QuadPart;
  if (!file.empty()) {
    file_.reset(std::fopen(file.c_str(), "w"));
    if (!file_) throw plat::Exception("cannot write the log file " + file);
  }
}

// With a frequency of 10,000,000 ticks a second, 25,000 ticks give 2.5 ms.
double TraceLog::ElapsedMs() const { return static_cast<double>(Counter() - start_) * 1000.0 / static_cast<double>(frequency_); }

std::string TraceLog::Format(double ms, std::int32_t direction, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%8.1f ms] ", ms);
  return stamp + std::string(direction == 1 ? "[to card] " : "[from card] ") + cardlines::DisplayLine(text);
}

void TraceLog::Line(std::int32_t direction, const std::string& text) {
  const std::string line = Format(ElapsedMs(), direction, text);
  if (toConsole_) console_.Out(line);
  // Keeps each line whole in the file when threads trace at once. The stamp was taken before the
  // lock, so neighbouring lines may be slightly out of time order.
  const std::lock_guard<std::mutex> lock(fileMutex_);
  if (file_) {
    std::fputs((line + "\n").c_str(), file_.get());
    std::fflush(file_.get());
  }
}

}  // namespace vornaterm
