// SimLog: the simulator's log, a text file the simulator appends to: device
// files refused at connect (with the reason), and commands a device file does
// not know when it asks for that ("logUnmatched", as recordings do). Each
// entry is one line, "YYYY-MM-DD hh:mm:ss.mmm text", CR LF ended.
//
// Path: DRVXSIM_LOG if set, else the state file's path with ".log" in place
// of its extension (DRVX40.sim.log beside the DLL by default); chosen when
// the machine reads its environment.
//
// Threads: any; lock_ guards the path and serialises the appends (the file
// is opened, appended to and closed for each entry, so other processes and
// readers see whole lines).
#pragma once

#include <mutex>
#include <string>

namespace drvxsim {

class SimLog {
public:
  void SetPath(std::string path);
  std::string Path() const;
  // Appends one entry; a log that cannot be written is skipped silently
  // (the simulator's work never depends on it).
  void Write(const std::string& text);

private:
  mutable std::mutex lock_;
  std::string path_;  // guarded by lock_
};

// The log path for a state file path: its extension replaced by ".log".
std::string LogPathBeside(const std::string& stateFilePath);

}  // namespace drvxsim
