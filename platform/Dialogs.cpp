// The real message dialog (MessageBoxA) and its in-process replacement.
#include "platform/Dialogs.h"

#include <windows.h>

#include <utility>

namespace plat {
namespace {

// MessageDlg passes its text to the installed handler, or opens a real message box when none is
// set. The handler is a function-local static, so it is constructed before its first use.
MessageDlgHandler& InstalledHandler() {
  static MessageDlgHandler handler;
  return handler;
}

}  // namespace

const char* DialogTitle(DialogType type) noexcept {
  return type == DialogType::Information ? "Informationen" : "Fehler";
}

void MessageDlg(const std::string& text, DialogType type) {
  if (const MessageDlgHandler& handler = InstalledHandler()) {
    handler(text, type);
    return;
  }
  const UINT icon = type == DialogType::Information ? MB_ICONINFORMATION : MB_ICONERROR;
  // With no owner window, MB_TASKMODAL is what blocks the thread's other top-level windows.
  MessageBoxA(nullptr, text.c_str(), DialogTitle(type), MB_OK | icon | MB_SETFOREGROUND | MB_TASKMODAL);
}

MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler) {
  return std::exchange(InstalledHandler(), std::move(handler));
}

}  // namespace plat
