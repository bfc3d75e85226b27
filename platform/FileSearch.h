// FileSearch: the platform's file search (find first, then find close) as one
// owner. The attribute filter follows the platform's rule: an entry is skipped
// when it carries one of hidden, system, volume label or directory that the
// filter does not ask for. So with faDirectory the search matches directories
// and ordinary files, but skips hidden and system entries.
// One search object belongs to one thread.
#pragma once

#include <windows.h>

#include <string>

namespace plat {

constexpr DWORD faReadOnly = FILE_ATTRIBUTE_READONLY;
constexpr DWORD faHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr DWORD faSysFile = FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD faVolumeID = 0x00000008;
constexpr DWORD faDirectory = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD faArchive = FILE_ATTRIBUTE_ARCHIVE;

class FileSearch {
public:
  // Starts the search for `pattern` and moves to the first entry that the
  // filter `attributes` admits.
  FileSearch(const std::string& pattern, DWORD attributes);
  ~FileSearch() { Close(); }
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  bool Found() const noexcept { return found_; }
  // The entry's name as stored on disk (long form); valid while Found().
  std::string Name() const { return data_.cFileName; }
  DWORD Attributes() const noexcept { return data_.dwFileAttributes; }

  // Ends the search; further calls do nothing.
  void Close() noexcept;

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data_{};
  bool found_ = false;
};

}  // namespace plat
