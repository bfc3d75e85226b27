// RecordHook (see RecordHook.h).
#include "RecordHook.h"

#include <windows.h>

#include <cstdio>

#include "Diagnostics.h"
#include "iface/If_PCIt.h"

namespace vornaterm {

// Without a record path recorder_ stays null, the card's trace is left as it was and Finish only
// passes the exit code through. With one, the constructor wraps the trace so that events collect
// in the Recorder, and Finish writes what has been noted by then.
RecordHook::RecordHook(const Options& options, TIFACE_PCIT& card) : path_(options.recordPath) {
  if (path_.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  about_ = "Recorded by vornaterm from card " + std::to_string(options.card) + " on " + stamp + ".";
  recorder_ = std::make_shared<Recorder>();
  TTraceEvent shown = card.OnTrace;
  // Noted first, so the time this event takes to print is not in its recorded time. The old
  // handler is captured by value, since this assignment replaces it.
  card.OnTrace = [shown, recorder = recorder_](TIFACE_GER* sender, std::int32_t direction, const std::string& text) {
    recorder->Note(direction, text);
    if (shown) shown(sender, direction, text);
  };
}

bool RecordHook::CheckTarget(const Options& options, Console& console) {
  if (options.recordPath.empty()) return true;
  const std::string why = Recorder::CheckTarget(options.recordPath, options.force);
  if (!why.empty()) console.Err("vornaterm: --record: " + why);
  return why.empty();
}

int RecordHook::Finish(Console& console, int code) {
  if (!recorder_) return code;
  std::string error;
  if (!recorder_->Write(path_, about_, error)) {
    console.Err("vornaterm: " + error);
    return kExitFailed;
  }
  return code;
}

}  // namespace vornaterm
