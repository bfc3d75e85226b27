// EventLog: one line per event (listening, connect, disconnect, refusal,
// card error, drops), stamped with the local date and time to the
// millisecond, written to standard error and, when a file is named, appended
// to it. Any thread may write; mutex_ keeps each line whole and in order.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace vornaserver {

class EventLog {
public:
  // toStderr false: only the file (a service has no console).
  EventLog(const std::string& file, bool toStderr);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // False when a file was named and could not be opened for appending.
  bool FileOpen() const noexcept { return file_ != nullptr || fileName_.empty(); }
  const std::string& FileName() const noexcept { return fileName_; }

  void Write(const std::string& event);

private:
  std::mutex mutex_;
  const std::string fileName_;
  std::FILE* file_ = nullptr;  // guarded by mutex_ after construction
  const bool toStderr_;
};

}  // namespace vornaserver
