// The set-up program's log file (see SetupLog.h).
#include "setup/SetupLog.h"

#include <windows.h>

#include <cstdio>

bool SetupLog::Open(const std::wstring& path, std::string& error) {
  // FILE_SHARE_READ lets another program read the log while the set-up still holds it open;
  // CREATE_ALWAYS drops what an earlier run left there.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure is tested before file_ is touched, so a refused path leaves file_ as it was.
  if (file == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return false;
  }
  file_.reset(file);
  return true;
}

void SetupLog::Line(const std::string& text) {
  if (!file_) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  std::string line = stamp;
  // Line breaks are spelled out so that one call stays one line: the flow's failure text holds a
  // '\r' when the library is missing.
  for (char c : text) {
    if (c == '\r') line += "\\r";
    else if (c == '\n') line += "\\n";
    else line += c;
  }
  line += "\r\n";
  DWORD written = 0;
  WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string SystemMessage(unsigned long code) {
  char* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own allocation in `buffer`, hence the cast and the
  // LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for placeholders
  // such as %1.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n > 0 && buffer != nullptr ? std::string(buffer, n) : std::string("unknown error");
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text + " (error " + std::to_string(code) + ")";
}
