// RecordHook: vornaterm's --record wiring. When the option is given, it adds
// a Recorder to the card's trace (after any trace already set, which still
// runs) before Open, and writes the recording when the session has ended.
//
// Threads: made and finished on the main thread; the trace it installs runs
// on the interface's tracing threads (see Recorder.h). The card must outlive
// the hook's use of it.
#pragma once

#include <memory>
#include <string>

#include "Console.h"
#include "Options.h"
#include "Recorder.h"

class TIFACE_PCIT;

namespace vornaterm {

class RecordHook {
public:
  RecordHook(const Options& options, TIFACE_PCIT& card);
  // Before the card is opened: whether the recording asked for may be
  // written (see Recorder::CheckTarget); false and one line on stderr when not.
  static bool CheckTarget(const Options& options, Console& console);
  // Writes the recording, if one was asked for; returns `code`, or kExitFailed
  // when the file cannot be written (one line on stderr).
  int Finish(Console& console, int code);

private:
  std::string path_;
  std::string about_;
  std::shared_ptr<Recorder> recorder_;  // shared with the card's trace
};

}  // namespace vornaterm
