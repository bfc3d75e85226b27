// Recorder: vornaterm --record. Notes what the interface traces (commands
// sent, lines received, each with its time) and writes the exchange as a
// device file that the simulator replays: each command a rule used once, in
// order, its lines with the delays they came at (the first counted from the
// command, each further one from the line before), lines that came before
// any command as timed unasked lines. A replayed command that was not
// recorded gets "---- not recorded" and is named in the simulator's log.
//
// The recording holds the mailbox exchange only; the digital I/O and data
// block reads the interface traces are left out. It is bounded by the
// largest device file the simulator reads (DRVXSIM_DEVICE_FILE_MAX_BYTES):
// once the exchange would no longer fit, nothing more is noted, and Write
// refuses to write a file the simulator would refuse.
//
// The target is checked before the session (CheckTarget): a file that
// exists is replaced only when asked, a file that cannot be created is
// reported before any command is sent.
//
// Threads: Note runs on whatever thread the interface traces on (the main
// thread and the session's line pump); lock_ guards events_. The writers
// run on the owner's thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vornaterm {

class Recorder {
public:
  Recorder();  // the recording's time starts here (just before Open)

  // One trace of the interface: direction 1 to the card, 0 from it.
  void Note(std::int32_t direction, const std::string& text);

  // The exchange so far as a device file; `about` goes into its first comment.
  std::string DeviceFile(const std::string& about) const;
  // Writes DeviceFile to `path`; false and a message when it cannot, or
  // when the recording grew past what the simulator reads.
  bool Write(const std::string& path, const std::string& about, std::string& error) const;

  // Whether a recording may be written to `path`: not a folder, not an
  // existing file unless `replace`, and creatable. "" when it may, else why.
  static std::string CheckTarget(const std::string& path, bool replace);

private:
  struct Event {
    bool toCard;
    std::string text;
    std::int64_t micros;  // since the recorder was made
  };
  std::int64_t Now() const;

  std::int64_t frequency_ = 1;
  std::int64_t start_ = 0;
  mutable std::mutex lock_;
  std::vector<Event> events_;  // guarded by lock_
  std::size_t bytes_ = 0;      // guarded by lock_: about what events_ take in the file
  bool full_ = false;          // guarded by lock_: an event did not fit
};

// A text as a JSON string literal for a device file, ASCII only: control
// characters and the bytes 0x7F..0xFF escaped (\r, \u00XX); braces doubled
// for a template (a line), kept for a literal (a command to match).
std::string DeviceText(const std::string& bytes, bool isTemplate);

}  // namespace vornaterm
