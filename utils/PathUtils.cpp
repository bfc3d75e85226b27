// Path helpers: see PathUtils.h.
#include "utils/PathUtils.h"

#include <windows.h>

#include <cstring>

#include "platform/AnsiString.h"
#include "platform/Application.h"
#include "platform/FileSearch.h"

namespace {

// Everything up to and including the last backslash.
std::string DirectoryPart(const std::string& path) {
  const std::string::size_type pos = path.find_last_of('\\');
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// A path with the extended-length prefix "\\?\" in its everyday spelling.
std::string WithoutLongPathPrefix(const std::string& path) {
  if (!StartsWith(path, "\\\\?\\")) return path;
  const std::string rest = path.substr(4);
  if (plat::AnsiUpperCase(rest.substr(0, 4)) == "UNC\\") return "\\\\" + rest.substr(4);
  return rest;
}

bool IsDriveRoot(const std::string& p) { return p.size() == 3 && p[1] == ':' && p[2] == '\\'; }

}  // namespace

void AddBackslash(std::string& s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
}

void RemoveBackslash(std::string& s) {
  if (s.size() >= 4 && s.back() == '\\') s.pop_back();
}

std::string GetSystemDir() {
  constexpr UINT kBufferSize = 250;
  std::string dir(256, '\0');
  UINT n = GetSystemDirectoryA(&dir[0], kBufferSize);
  // A directory too long for the buffer fills nothing: treat it as a failure.
  if (n >= kBufferSize) n = 0;
  dir.resize(n);
  AddBackslash(dir);
  return dir;
}

std::string GetAppDir() { return ExpandLongPath(ProgramDirPart(plat::ProgramFileName())); }

std::string ProgramDirPart(const std::string& programFile) {
  return DirectoryPart(WithoutLongPathPrefix(programFile));
}

bool IsAbsolutePath(const std::string& path) {
  const bool driveRoot = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
  return driveRoot || StartsWith(path, "\\\\");
}

bool IsValidDirPath(const std::string& path) {
  if (path.size() < 3 || path.size() > 2048) return false;
  if (path.back() != '\\') return false;
  if (path.find('*') != std::string::npos) return false;
  if (path.find('?') != std::string::npos) return false;
  const bool hasDrive = path[1] == ':' || (path[0] == '\\' && path[1] == '\\');
  if (!hasDrive) return false;
  return !DirectoryPart(path).empty();
}

std::string ExpandLongPath(const std::string& path) {
  std::string result;
  if (!IsValidDirPath(path)) return result;
  std::string p = path;
  for (;;) {
    RemoveBackslash(p);
    plat::FileSearch search(p, plat::faDirectory);
    if (!search.Found()) {
      search.Close();
      // The walk ends here: this component and all before it stay as given.
      result = IsDriveRoot(p) ? plat::AnsiUpperCase(p) + result : p + "\\" + result;
      return result;
    }
    result = search.Name() + "\\" + result;
    search.Close();
    // Back to the parent. A drive-relative path ("C:name\") runs out of
    // backslashes here and ends with an empty remainder.
    while (!p.empty() && p.back() != '\\') p.pop_back();
    if (p.size() <= 3) break;
  }
  return plat::AnsiUpperCase(p) + result;
}
