// How a line from the card is shown at the terminal: its closing carriage
// return dropped, control characters and bytes above 0x7E written as \xNN so
// that they cannot upset the terminal. Plain function, no threads.
#pragma once

#include <string>

namespace vornaterm {

std::string DisplayLine(const std::string& line);

}  // namespace vornaterm
