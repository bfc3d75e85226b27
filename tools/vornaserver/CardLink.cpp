// The server's card (see CardLink.h).
#include "CardLink.h"

namespace vornaserver {

CardLink::CardLink(std::uint16_t number) { card_.Open(0, number); }

CardLink::Read CardLink::ReadLine(std::string& line, std::uint32_t limitMs) {
  if (stopped_) return Read::kStopped;
  card_.FTimeout = static_cast<std::int32_t>(limitMs);  // only the pump reads: the limit is its own
  try {
    card_.ReadLine(line);
    return Read::kLine;
  } catch (const EAbort&) {
    return stopped_ ? Read::kStopped : Read::kQuiet;
  } catch (const EReadIFACE& e) {
    if (e.Message() == TIFACE_PCIT::kReadTimeoutText) return stopped_ ? Read::kStopped : Read::kQuiet;
    throw;
  }
}

void CardLink::WriteLine(const std::string& command) { card_.WriteLine(command + "\r"); }

void CardLink::Wake() { card_.Abort(); }

void CardLink::Shutdown() {
  stopped_ = true;
  card_.Abort();  // the pump's turns are short: a lost abort costs one turn
}

}  // namespace vornaserver
