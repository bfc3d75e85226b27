// The card's writer (see CommandWriter.h).
#include "CommandWriter.h"

#include "CardLink.h"
#include "CardRelay.h"
#include "EventLog.h"
#include "LineProtocol.h"

namespace vornaserver {

void CommandWriter::Start() {
  thread_.Start([this] { Loop(); });
}

void CommandWriter::Join() { thread_.Join(); }

void CommandWriter::Loop() {
  std::string command;
  std::shared_ptr<ClientOutput> from;
  while (relay_.NextCommand(command, from)) {
    Send(command, from);
    // Lets go of the output before NextCommand waits again, so an idle writer does not keep a
    // departed client's object alive.
    from.reset();
  }
}

void CommandWriter::Send(const std::string& command, const std::shared_ptr<ClientOutput>& from) {
  try {
    link_.WriteLine(command);
  } catch (const plat::Exception& e) {
    log_.Write("card " + std::to_string(card_) + ": card error: \"" + command + "\" not sent: " + e.Message());
    if (from) from->Add(ServerLine("card", "command not sent: " + e.Message()));
  }
  // Reached after a caught failure too: the relay's writing_ stays true until this call, and
  // meanwhile no other command is given out.
  relay_.CommandSent();
}

}  // namespace vornaserver
