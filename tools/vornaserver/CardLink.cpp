// The server's card (see CardLink.h).
#include "CardLink.h"

namespace vornaserver {

CardLink::CardLink(std::uint16_t number) { card_.Open(0, number); }

CardLink::Read CardLink::ReadLine(std::string& line, std::uint32_t limitMs) {
  try {
    card_.ReadLine(line, limitMs);
    return Read::kLine;
  } catch (const ETimeoutIFACE&) {
    return Read::kQuiet;
  } catch (const EAbort&) {
    return stopped_ ? Read::kStopped : Read::kQuiet;  // the stop, or an Abort of someone else's
  }
}

void CardLink::WriteLine(const std::string& command) { card_.WriteLine(command + "\r"); }

void CardLink::Shutdown() {
  stopped_ = true;
  card_.Shutdown();
}

}  // namespace vornaserver
