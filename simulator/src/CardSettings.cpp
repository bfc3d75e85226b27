// CardSettings and CardDefaults (see CardSettings.h).
#include "CardSettings.h"

#include "Environment.h"

namespace drvxsim {

// Turns environment variables into per-card defaults and copies those defaults into a card's live
// settings. The CardSettings constructor runs Apply, and running it again later takes the card
// back to the same start. Apply stores each atomic by itself, so a thread reading meanwhile can
// see old and new values mixed; only the version line goes through versionLock_.
CardDefaults CardDefaults::FromEnvironment(std::vector<std::string>& problems) {
  CardDefaults d;
  d.irqOffered = EnvFlag("DRVXSIM_IRQ", true, &problems);
  d.isrEnableFails = EnvFlag("DRVXSIM_ISR_FAILS", false, &problems);
  d.halted = EnvFlag("DRVXSIM_HALTED", false, &problems);
  d.silent = EnvFlag("DRVXSIM_SILENT", false, &problems);
  d.commandMailboxStuck = EnvFlag("DRVXSIM_CMD_STUCK", false, &problems);
  d.replyDelayMs = EnvNumber("DRVXSIM_REPLY_DELAY_MS", 0, 0, 3600 * 1000, &problems);
  d.interruptDelayUs = EnvNumber("DRVXSIM_IRQ_DELAY_US", 0, 0, 10 * 1000 * 1000, &problems);
  d.dpramLength = static_cast<std::size_t>(EnvNumber("DRVXSIM_DPRAM_BYTES", static_cast<int>(kDpramWindowSize), 1,
                                                     static_cast<int>(kDpramWindowSize), &problems));
  std::string version;
  // versionLine stays unset unless EnvText reports a value, and unset is what selects the device's
  // own identity.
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
  // Counter 2, for example, starts at 0x030000, so a host that drops the third byte of a counter
  // sees a plainly wrong value.
  for (int k = 0; k < kCounterCount; ++k) counters[k] = 0x010000u * static_cast<std::uint32_t>(k + 1);
  dataMode = BlockMode::Live;
  counterMode = BlockMode::Live;
  SetVersionLine(d.versionLine);
}

std::optional<std::string> CardSettings::VersionLine() const {
  // Returns a copy made under the lock, so the caller's string cannot change when another thread
  // sets a new line.
  std::lock_guard<std::mutex> hold(versionLock_);
  return versionLine_;
}

void CardSettings::SetVersionLine(std::optional<std::string> line) {
  std::lock_guard<std::mutex> hold(versionLock_);
  versionLine_ = std::move(line);
}

}  // namespace drvxsim
