// The emulated firmware's command set: turns one command text into the
// lines the card sends back (each ended by a carriage return, at most 33
// bytes). The commands are listed in simulator/README.md.
//
// Runs on the firmware thread; reads the card's settings and cells and sets
// its intcom flag, all of which guard themselves.
#pragma once

#include <string>
#include <vector>

namespace drvxsim {

class Card;

// Replies in the order they are to be posted; empty for a command the card
// takes silently ("!intcom 1").
std::vector<std::string> ExecuteCommand(Card& card, const std::string& text);

}  // namespace drvxsim
