// TEvent: creation of the Win32 event; the rest is inline in the header.
#include "platform/Event.h"

#include "platform/Exceptions.h"

namespace plat {

TEvent::TEvent(Reset reset, bool initiallySet)
    : handle_(CreateEventA(nullptr, reset == Reset::Manual ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr)) {
  if (!handle_) throw Exception("Unable to create an event object");
}

}  // namespace plat
