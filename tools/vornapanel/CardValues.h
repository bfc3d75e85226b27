// CardValues: what the panel shows of an open card, as the poller last read
// it. Each group (digital I/O, data block, counters) is valid or carries the
// interface's message of the read that failed. Plain data; the card worker
// fills it and hands copies to the window under its lock.
#pragma once

#include <cstdint>
#include <string>

namespace vornapanel {

struct CardValues {
  bool ioValid = false;
  std::uint16_t inputs = 0;
  std::uint16_t outputs = 0;  // read back from the card's DPRAM
  std::string ioError;

  bool blockValid = false;
  std::uint16_t channels[4] = {};
  std::uint16_t status[3] = {};
  std::string blockError;

  bool countersValid = false;
  std::uint32_t counters[3] = {};
  bool rateKnown[3] = {};
  double ratePerSecond[3] = {};
  std::string countersError;
};

}  // namespace vornapanel
