// Keeps vornapci.dll loaded from the first vpci_open on: its threads (the
// sessions' owner and listener threads, the card's reader thread, the
// toolkit's interrupt callback) run its code for as long as a card is
// open, so a FreeLibrary by the program must not unload it under them.
//
// Threads: any; a one-time initialisation pins the module once.
#pragma once

namespace capi {

void PinThisModule() noexcept;

}  // namespace capi
