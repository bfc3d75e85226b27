// CardLink: the one card the server reaches through the card interface
// library, cut down to what the server needs: open it, read a line with a
// limit of the call's own, write a command, and stop every read for good.
// The library's object is owned here; destruction closes the card through
// the library (devices deleted, the card's mutex released).
//
// Threads: ReadLine only on the card's pump, WriteLine only on its writer;
// Shutdown from any thread. Destroy only after both have left.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "iface/If_PCIt.h"

namespace vornaserver {

class CardLink {
public:
  enum class Read { kLine, kQuiet, kStopped };

  // Opens card `number`; raises the library's exception (EInitIFACE) with
  // its own message when the card cannot be opened.
  explicit CardLink(std::uint16_t number);
  CardLink(const CardLink&) = delete;
  CardLink& operator=(const CardLink&) = delete;

  // Waits at most limitMs for the card's next line, in the card's order:
  // kLine with the line (its carriage return kept), kQuiet when none came,
  // kStopped once Shutdown was called. A read failure raises EReadIFACE.
  Read ReadLine(std::string& line, std::uint32_t limitMs);
  // Sends one command (the carriage return is added). Raises EWriteIFACE.
  void WriteLine(const std::string& command);
  // Every read in progress and every later one returns kStopped.
  void Shutdown();

private:
  TIFACE_PCIT card_;
  std::atomic<bool> stopped_{false};  // set before the card's Shutdown, so an EAbort after it is the stop
};

}  // namespace vornaserver
