// The simulated card as the soak tests use it: the toolkit bound once for the
// program, a fixture that puts the simulator back to power-on before each
// test, the two kinds of service, and the small exchanges every test repeats.
//
// Threads: the fixture and the helpers run on the test's main thread unless
// a test says otherwise; the simulator's control API may be called from any
// thread. A Watchdog ends the process when a test overruns its bound, so a
// hang shows as a failure instead of a stuck run.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "Soak.h"
#include "iface/If_PCIt.h"
#include "platform/Event.h"

namespace soak {

// The card number this program uses, the same for its whole run: taken from
// the process id, so that test programs running at once in one wine prefix
// never meet on a card's mutex. The simulated machine holds only that card.
std::uint16_t Card();

enum class Service { Polling, Interrupt };
const char* ServiceName(Service s);

// Test name for a (case, service) parameter whose case has a `name`.
template <class Case>
std::string CaseAndServiceName(const ::testing::TestParamInfo<std::tuple<Case, Service>>& info) {
  return std::string(std::get<0>(info.param).name) + ServiceName(std::get<1>(info.param));
}

// Ends the process (exit code 99, after a message) if it is not destroyed
// within `limitMs`.
class Watchdog {
public:
  explicit Watchdog(DWORD limitMs);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  plat::TEvent done_;
  std::thread thread_;
};

class SimCardTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Offers interrupt service (or not) on the card; call before opening.
  static void UseService(Service s);
  // A new object, opened on card 0; a failed Open fails the test.
  static std::unique_ptr<TIFACE_PCIT> OpenCard();
  // Destroys the object and returns how long that took, in milliseconds.
  static std::uint32_t TimedDestroy(std::unique_ptr<TIFACE_PCIT>& card);

private:
  std::unique_ptr<Watchdog> watchdog_;
};

// "?echo <tag>" and its answer. Returns the answer line, or the text
// "EXCEPTION: <message>" when the exchange raised.
std::string EchoRoundTrip(TIFACE_PCIT& card, const std::string& tag);
std::string EchoAnswer(const std::string& tag);  // "@@@@ <tag>\r"
// The card's own view of its service: "?state" and its answer.
std::string CardState(TIFACE_PCIT& card);

// Queues unsolicited line n, waiting (bounded) while the card already has
// `maxPending` lines waiting, so that a producer never outruns the reader
// by much. False when the card would not take it.
bool PostNumberedLine(int n, int maxPending);
bool PostBytes(const std::string& bytes);

// Reads one line and notes its number in `check`; false when the read timed
// out (EReadIFACE). Other exceptions, an abort among them, pass out.
bool ReadNumberedLine(TIFACE_PCIT& card, StreamCheck& check);

// Reads lines into `check` until `expected` have arrived, with at most
// `maxReads` reads; a read that times out ends nothing but itself.
void CollectLines(TIFACE_PCIT& card, StreamCheck& check, int expected, int maxReads);

// The exception's class and message, for comparisons in tables.
std::string Outcome(const std::exception& e);

}  // namespace soak
