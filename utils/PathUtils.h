// Path helpers of the set-up program: backslash handling, the system and
// program directories, and the rebuild of a directory path from the names
// stored on disk. Pure functions of their arguments and the file system;
// no shared state, any thread.
#pragma once

#include <string>

// Appends one backslash unless `s` is empty or already ends in one.
void AddBackslash(std::string& s);

// Deletes a trailing backslash from a string of at least 4 characters, so a
// drive root ("C:\") keeps its backslash.
void RemoveBackslash(std::string& s);

// The Windows system directory with a trailing backslash; empty when the
// system cannot tell it (or it does not fit the 250-character buffer).
std::string GetSystemDir();

// The program file's directory, spelled with the long names stored on disk
// and ending in a backslash: ExpandLongPath of ProgramDirPart of the program
// file's path. Empty when that folder cannot be known.
std::string GetAppDir();

// The folder part of a program file's full path as the system reports it:
// everything up to and including the last backslash (a colon after it names
// an alternate data stream, not a drive). A "\\?\" prefix is removed first,
// and "\\?\UNC\server\share\" is read as "\\server\share\". Empty
// when the path has no backslash.
std::string ProgramDirPart(const std::string& programFile);

// Whether `path` is absolute: it begins with a drive letter, a colon and a
// backslash, or with two backslashes. A relative or empty path would be
// resolved against the current folder.
bool IsAbsolutePath(const std::string& path);

// Whether `path` is acceptable as a directory path: 3 to 2048 characters,
// ending in a backslash, without "*" or "?", with a drive part (a colon as
// second character, or two leading backslashes) and a directory part.
bool IsValidDirPath(const std::string& path);

// Rebuilds the directory path `path` from the names stored on disk, working
// from its last component towards the root. A component that the search does
// not find (missing, hidden or system) ends the walk: it and everything before
// it come back unchanged. The drive letter comes back upper-cased once the
// walk reaches the root. Empty for a path that IsValidDirPath rejects.
std::string ExpandLongPath(const std::string& path);
