// A C++ user of the package: the C header compiles as C++, and the C++ card
// interface opens a card and exchanges one command.
// Usage: cxx_consumer <card number>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "vornapci.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("vornapci %s\n", vpci_version_string());
  const drvx::DriverXModule toolkit;
  TIFACE_PCIT card;
  try {
    card.Open(0, static_cast<std::uint16_t>(std::atoi(argv[1])));
    card.WriteLine("?echo c++\r");
    std::string answer;
    card.ReadAnswer(answer);
    std::printf("answer: %s\n", answer.substr(0, answer.find('\r')).c_str());
  } catch (const plat::Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
