// Card lines as the tools show and send them. A line from the card is shown
// with its closing carriage return dropped, control characters and bytes
// above 0x7E written as \xNN so that they cannot upset a terminal or a log
// pane; a command typed for the card is checked against the card's command
// mailbox before it is sent. Plain functions, no threads.
#pragma once

#include <cstddef>
#include <string>

#include "iface/DpramMap.h"

namespace cardlines {

std::string DisplayLine(const std::string& line);

// A message as one line: CR/LF runs become one blank.
std::string OneLine(const std::string& message);

// The longest command a user may type: the mailbox's text cells less the
// carriage return that the tools add.
constexpr std::size_t kTypedCommandMax = dpram::DPR_CMD_TEXT_MAX - 1;

// "" when the command fits, else the one line that says it does not
// (without echoing a long text back).
std::string CheckCommandLength(const std::string& command);

}  // namespace cardlines
