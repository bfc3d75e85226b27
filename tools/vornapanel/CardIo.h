// CardIo: what the panel's poller asks of a card, as a small interface, so
// that a test can drive the poller with a card of its own making. The panel
// itself uses PciCardIo (the card interface object). Each call raises the
// interface's exceptions (plat::Exception and its kinds) when it fails.
// Called on one thread at a time (the card worker's).
#pragma once

#include <cstdint>

namespace vornapanel {

class CardIo {
public:
  virtual ~CardIo() = default;
  virtual std::uint16_t ReadInputs() = 0;
  // The outputs word as the card's DPRAM holds it (what the card reads).
  virtual std::uint16_t ReadOutputs() = 0;
  // Channel 0..3 of the data block; waits at most limitMs for the block.
  virtual std::uint16_t ReadChannel(int channel, std::uint32_t limitMs) = 0;
  virtual void ReadStatus(std::uint16_t (&status)[3], std::uint32_t limitMs) = 0;
  // The three counters (24 bits each); waits at most limitMs for their block.
  virtual void ReadCounters(std::uint32_t (&counters)[3], std::uint32_t limitMs) = 0;
};

}  // namespace vornapanel
