// SimLog (see SimLog.h).
#include "SimLog.h"

#include <windows.h>

#include <cstdio>
#include <fstream>

namespace drvxsim {

// Appends time-stamped lines to the file at path_, which lock_ guards; while the path is empty,
// Write drops its entries.
void SimLog::SetPath(std::string path) {
  std::lock_guard<std::mutex> hold(lock_);
  path_ = std::move(path);
}

std::string SimLog::Path() const {
  std::lock_guard<std::mutex> hold(lock_);
  return path_;
}

void SimLog::Write(const std::string& text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  const std::string entry = stamp + text + "\r\n";
  std::lock_guard<std::mutex> hold(lock_);
  if (path_.empty()) return;
  // Binary mode keeps the CR LF as written; text mode would make it CR CR LF.
  std::ofstream file(path_, std::ios::app | std::ios::binary);
  file << entry;
}

std::string LogPathBeside(const std::string& stateFilePath) {
  const std::string::size_type slash = stateFilePath.find_last_of("\\/");
  const std::string::size_type dot = stateFilePath.find_last_of('.');
  // A dot counts only after the last slash: C:\a.b\state becomes C:\a.b\state.log, while
  // C:\a\state.ini becomes C:\a\state.log.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? stateFilePath.substr(0, dot) : stateFilePath) + ".log";
}

}  // namespace drvxsim
