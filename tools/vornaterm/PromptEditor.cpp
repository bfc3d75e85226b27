// Key-by-key line input at the prompt (see PromptEditor.h).
#include "PromptEditor.h"

#include <algorithm>

namespace vornaterm {

namespace {

// Turns raw console key records into one edited line. Next draws the prompt, then alternates
// between draining pending_ through Apply and waiting for more input or the interrupt. Apply
// changes only the typed text and reports what happened, leaving drawing and returning to Next.
// Whatever follows an Enter stays in pending_ for the next call.
constexpr char kCtrlD = 4;
constexpr char kCtrlZ = 26;

}  // namespace

bool PromptEditor::Available() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

PromptEditor::PromptEditor(Console& console) : console_(console), input_(GetStdHandle(STD_INPUT_HANDLE)) {
  GetConsoleMode(input_, &savedMode_);
  // Keys one by one, not echoed; Ctrl-C still goes to the control handler.
  SetConsoleMode(input_, ENABLE_PROCESSED_INPUT);
}

PromptEditor::~PromptEditor() { SetConsoleMode(input_, savedMode_); }

PromptEditor::Key PromptEditor::Apply(const KEY_EVENT_RECORD& key, std::string& typed) {
  if (!key.bKeyDown) return Key::kNone;
  const char c = key.uChar.AsciiChar;
  if (key.wVirtualKeyCode == VK_RETURN || c == '\r' || c == '\n') return Key::kEnter;
  // With text already typed, these two fall through to the last branch and are ignored, so a stray
  // Ctrl-D cannot end the input.
  if ((c == kCtrlD || c == kCtrlZ) && typed.empty()) return Key::kEnd;
  const WORD times = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
  if (key.wVirtualKeyCode == VK_BACK || c == '\b' || c == 0x7F) {
    // A held key can arrive as one record with a repeat count. Capping it at the length keeps the
    // subtraction from wrapping: 3 characters and a count of 5 erase from position 0.
    typed.erase(typed.size() - std::min<std::size_t>(typed.size(), times));
  } else if (key.wVirtualKeyCode == VK_ESCAPE) {
    typed.clear();
  } else if (c >= 0x20 && c <= 0x7E) {
    typed.append(times, c);
  } else {
    return Key::kNone;
  }
  return Key::kChanged;
}

LineInput::Result PromptEditor::Next(const std::string& prompt, std::string& line, HANDLE interrupt) {
  console_.ShowPrompt(prompt);
  std::string typed;
  const HANDLE events[2] = {interrupt, input_};
  for (;;) {
    bool changed = false;
    while (!pending_.empty()) {
      const INPUT_RECORD record = pending_.front();
      pending_.pop_front();
      if (record.EventType != KEY_EVENT) continue;
      switch (Apply(record.Event.KeyEvent, typed)) {
        case Key::kEnter:
          console_.ShowTyped(typed);
          console_.Answered();
          line = typed;
          return LineInput::Result::kLine;
        case Key::kEnd: console_.Answered(); return LineInput::Result::kEnd;
        case Key::kChanged: changed = true; break;
        case Key::kNone: break;
      }
    }
    if (changed) console_.ShowTyped(typed);
    // The lowest signalled index is the one reported, so with the interrupt first, Ctrl-C wins
    // over keys waiting at the same time.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
      console_.Answered();
      return LineInput::Result::kInterrupted;  // Ctrl-C, or a failed wait
    }
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputA(input_, records, 32, &count)) {
      console_.Answered();
      return LineInput::Result::kEnd;
    }
    pending_.insert(pending_.end(), records, records + count);
  }
}

}  // namespace vornaterm
