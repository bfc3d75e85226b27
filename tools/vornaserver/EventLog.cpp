// The server's event lines (see EventLog.h).
#include "EventLog.h"

#include <windows.h>

#include "LineText.h"

namespace vornaserver {

namespace {

std::string Stamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return text;
}

}  // namespace

EventLog::EventLog(const std::string& file, bool toStderr) : fileName_(file), toStderr_(toStderr) {
  if (!fileName_.empty()) file_ = std::fopen(fileName_.c_str(), "a");
}

EventLog::~EventLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void EventLog::Write(const std::string& event) {
  // One line an event: the library's texts may hold line breaks.
  const std::string line = Stamp() + " " + cardlines::OneLine(event) + "\n";
  const std::lock_guard<std::mutex> lock(mutex_);
  if (toStderr_) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  if (file_ != nullptr) {
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
  }
}

}  // namespace vornaserver
