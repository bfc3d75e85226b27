// The driver toolkit for the C interface: DRVX40.DLL is bound on the first
// call that needs it, never while the DLL is being loaded (the loader lock
// allows no library loads there), and stays bound until the process ends.
//
// Threads: any. A one-time initialisation makes the first caller bind the
// toolkit while concurrent callers wait for it, and orders the binding
// before every later use of the entry table.
#pragma once

namespace capi {

// Binds the toolkit once; whether DRVX40.DLL was found.
bool ToolkitLoaded() noexcept;

// The message for a missing toolkit.
extern const char* const kNoToolkitText;

}  // namespace capi
