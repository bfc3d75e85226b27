// Console: whole lines to standard output and standard error, one at a time,
// and the prompt with the text typed at it. The main thread (replies of
// built-ins, the prompt and its typed text, errors), the line pump (card
// lines) and trace handlers (on either thread) all write here; mutex_ keeps
// their lines from interleaving and guards the prompt's state.
//
// A line written while the prompt is up goes above it: the prompt's row is
// blanked, the line written, and the prompt with what was typed so far drawn
// again below. This needs the typed text to be ours (PromptEditor reads the
// keys and echoes them here), not the console's own line editor's.
#pragma once

#include <mutex>
#include <string>

namespace vornaterm {

class Console {
public:
  void Out(const std::string& text);    // text and a line end to stdout, flushed
  void Err(const std::string& text);    // text and a line end to stderr
  void Write(const std::string& text);  // text as it stands to stdout, flushed

  // Shows the prompt with nothing typed and keeps it up until Answered.
  void ShowPrompt(const std::string& prompt);
  // Draws the prompt's row again with `typed` after the prompt.
  void ShowTyped(const std::string& typed);
  // Ends the prompt's row (a line was entered, or input ended) and takes the prompt down.
  void Answered();

private:
  void LowerPrompt_locked();  // blanks the prompt's row, cursor at its start
  void RaisePrompt_locked();  // prompt and typed text again

  std::mutex mutex_;
  std::string prompt_;     // guarded by mutex_: the prompt shown
  std::string typed_;      // guarded by mutex_: what was typed at it
  bool promptUp_ = false;  // guarded by mutex_
};

}  // namespace vornaterm
