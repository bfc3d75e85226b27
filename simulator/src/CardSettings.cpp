// CardSettings and CardDefaults (see CardSettings.h).
#include "CardSettings.h"

#include "Environment.h"

namespace drvxsim {

CardDefaults CardDefaults::FromEnvironment() {
  CardDefaults d;
  d.irqOffered = EnvInt("DRVXSIM_IRQ", 1) != 0;
  d.isrEnableFails = EnvInt("DRVXSIM_ISR_FAILS", 0) != 0;
  d.halted = EnvInt("DRVXSIM_HALTED", 0) != 0;
  d.silent = EnvInt("DRVXSIM_SILENT", 0) != 0;
  d.commandMailboxStuck = EnvInt("DRVXSIM_CMD_STUCK", 0) != 0;
  d.replyDelayMs = EnvInt("DRVXSIM_REPLY_DELAY_MS", 0);
  d.interruptDelayUs = EnvInt("DRVXSIM_IRQ_DELAY_US", 0);
  const int dpramBytes = EnvInt("DRVXSIM_DPRAM_BYTES", static_cast<int>(kDpramWindowSize));
  if (dpramBytes > 0 && static_cast<std::size_t>(dpramBytes) <= kDpramWindowSize) {
    d.dpramLength = static_cast<std::size_t>(dpramBytes);
  }
  std::string version;
  if (EnvText("DRVXSIM_VERSION", version)) d.versionLine = version;
  return d;
}

void CardSettings::Apply(const CardDefaults& d) {
  irqOffered = d.irqOffered;
  isrEnableFails = d.isrEnableFails;
  halted = d.halted;
  silent = d.silent;
  commandMailboxStuck = d.commandMailboxStuck;
  replyDelayMs = d.replyDelayMs;
  interruptDelayUs = d.interruptDelayUs;
  digInLoopback = true;
  digInValue = 0;
  // Recognisable power-on values: channel c reads 0x1111 * (c + 1), status
  // word s reads s + 1, counter k counts from 0x010000 * (k + 1).
  for (int c = 0; c < kChannelCount; ++c) channels[c] = static_cast<std::uint16_t>(0x1111 * (c + 1));
  for (int s = 0; s < kStatusCount; ++s) status[s] = static_cast<std::uint16_t>(s + 1);
  for (int k = 0; k < kCounterCount; ++k) counters[k] = 0x010000u * static_cast<std::uint32_t>(k + 1);
  dataMode = BlockMode::Live;
  counterMode = BlockMode::Live;
  SetVersionLine(d.versionLine);
}

std::optional<std::string> CardSettings::VersionLine() const {
  std::lock_guard<std::mutex> hold(versionLock_);
  return versionLine_;
}

void CardSettings::SetVersionLine(std::optional<std::string> line) {
  std::lock_guard<std::mutex> hold(versionLock_);
  versionLine_ = std::move(line);
}

}  // namespace drvxsim
