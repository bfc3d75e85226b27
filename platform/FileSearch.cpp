// FileSearch: FindFirstFileA / FindNextFileA with the attribute filter rule.
#include "platform/FileSearch.h"

namespace plat {

// Walks the matches until one carries no excluded attribute; if none is left, Found() stays false
// and Close still frees the handle.
FileSearch::FileSearch(const std::string& pattern, DWORD attributes) {
  // With faDirectory alone this is 0x0E: hidden, system and volume label.
  const DWORD excluded = ~attributes & (faHidden | faSysFile | faVolumeID | faDirectory);
  handle_ = FindFirstFileA(pattern.c_str(), &data_);
  if (handle_ == INVALID_HANDLE_VALUE) return;
  while ((data_.dwFileAttributes & excluded) != 0) {
    if (!FindNextFileA(handle_, &data_)) return;
  }
  found_ = true;
}

void FileSearch::Close() noexcept {
  if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  found_ = false;
}

}  // namespace plat
