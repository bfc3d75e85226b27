// PromptEditor: reads the line typed at the prompt key by key from a console,
// so that the typed text is the program's own and Console can draw it again
// below a line that arrives meanwhile (a console's own line editor keeps
// echoing where its read began). Printable characters, Backspace, Escape
// (clears the line), Enter; Ctrl-D or Ctrl-Z on an empty line ends the input.
// Ctrl-C stays with the console's control handler (CtrlC.h).
//
// Threads: the main thread only. Holds the console's input mode for its
// life and puts the one it found back at destruction.
#pragma once

#include <windows.h>

#include <deque>
#include <string>

#include "Console.h"
#include "LineInput.h"

namespace vornaterm {

class PromptEditor {
public:
  explicit PromptEditor(Console& console);
  ~PromptEditor();
  PromptEditor(const PromptEditor&) = delete;
  PromptEditor& operator=(const PromptEditor&) = delete;

  // Shows the prompt and returns the line entered, the end of input, or
  // kInterrupted once `interrupt` is set.
  LineInput::Result Next(const std::string& prompt, std::string& line, HANDLE interrupt);

  // True when standard input is a console.
  static bool Available();

private:
  // What one key does to the typed text; true when the line is done.
  enum class Key { kNone, kChanged, kEnter, kEnd };
  static Key Apply(const KEY_EVENT_RECORD& key, std::string& typed);

  Console& console_;
  HANDLE input_;
  DWORD savedMode_ = 0;
  std::deque<INPUT_RECORD> pending_;  // read but not yet taken (keys after an Enter, e.g. pasted lines)
};

}  // namespace vornaterm
