// Message dialogs of information and error type, with the platform's German
// titles ("Informationen", "Fehler") and the single button OK.
//
// The dialog is replaceable in-process: a test installs a handler that
// receives what would have been shown instead of a window opening. The
// handler is process state, set and read on the main thread only (the
// set-up program is single-threaded).
#pragma once

#include <functional>
#include <string>

namespace plat {

enum class DialogType { Information, Error };

// The title the platform gives a dialog of this type.
const char* DialogTitle(DialogType type) noexcept;

// Shows a modal message dialog with the button OK and waits until it is closed.
void MessageDlg(const std::string& text, DialogType type);

using MessageDlgHandler = std::function<void(const std::string& text, DialogType type)>;

// Replaces the dialog for this process; an empty handler restores the real
// one. Returns the handler that was installed before.
MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler);

}  // namespace plat
