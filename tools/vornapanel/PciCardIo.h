// PciCardIo: CardIo over an open card interface object. The object must
// outlive it; only the card worker's thread calls it.
#pragma once

#include "CardIo.h"

class TIFACE_PCIT;

namespace vornapanel {

class PciCardIo : public CardIo {
public:
  explicit PciCardIo(TIFACE_PCIT& card) : card_(card) {}
  std::uint16_t ReadInputs() override;
  std::uint16_t ReadOutputs() override;
  std::uint16_t ReadChannel(int channel, std::uint32_t limitMs) override;
  void ReadStatus(std::uint16_t (&status)[3], std::uint32_t limitMs) override;
  void ReadCounters(std::uint32_t (&counters)[3], std::uint32_t limitMs) override;

private:
  TIFACE_PCIT& card_;
};

}  // namespace vornapanel
