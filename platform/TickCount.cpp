// The tick source of Deadline.h, alone in its file so that a test program can
// replace it with a definition of its own. No state; any thread.
#include "platform/Deadline.h"

namespace plat {

std::uint32_t TickCount() noexcept { return GetTickCount(); }

}  // namespace plat
