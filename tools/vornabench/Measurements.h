// The measurements of the benchmark, each on a freshly opened simulated card
// (settings.card). Each runs on the main thread and joins any thread it
// starts before it returns.
#pragma once

#include "SimulatedMachine.h"
#include "Stats.h"

#include <vector>

namespace vornabench {

struct Settings {
  int card = 0;             // the simulated card's number
  int samples = 200;        // round trips per mode, each beside one floor sample
  int blocks = 5;           // blocks of samples over which the ratio's spread is shown
  int idleMs = 3000;        // idle span for the reader's processor time
  int timeoutMs = 2000;     // the answer time-out waited out in full
  int streamLines = 300;    // unsolicited lines per mode
  int destroyRepeats = 5;   // objects destroyed per case
};

// Round trips, each next to one sample of the two-wake-up floor (WakeFloor):
// floor and exchange alternate, so that both see the same load.
struct ExchangeTimes {
  Summary roundTripUs;  // WriteLine + ReadAnswer
  Summary deliveryUs;   // the card posted the answer .. ReadAnswer returned
  Summary floorUs;      // the floor samples taken beside them
  std::vector<double> deliveryRatioBlocks;  // delivery / floor, medians of each block (settings.blocks)
};
// replyDelayMs: the card answers no sooner than this after it took the
// command (0: as soon as its firmware gets to it).
ExchangeTimes MeasureExchange(Mode mode, const Settings& settings, int replyDelayMs = 0);

// Processor time (ms) of the reader thread while an open card has no read
// in progress for settings.idleMs.
double MeasureIdleReaderCpuMs(const Settings& settings);

struct TimeoutCpu {
  double readerMs = 0;   // processor time of the reader thread
  double callerMs = 0;   // processor time of the thread in ReadAnswer
  double elapsedMs = 0;  // how long ReadAnswer waited
};
TimeoutCpu MeasureTimeoutCpu(Mode mode, const Settings& settings);

// Processor time (ms) that the accounting reports for a thread that has
// spun for spinMs: shows whether the threads' own accounting works here.
double MeasureAccountingCheckMs(int spinMs);

// Time (ms) the destructor takes, with the reader idle or polling.
Summary MeasureDestructorMs(Mode mode, bool readerPolling, const Settings& settings);

// Unsolicited lines delivered per second through ReadLine.
double MeasureStreamLinesPerSecond(Mode mode, const Settings& settings);

// Unsolicited lines per second that the reader takes while one read stays in
// progress throughout, so that no read call's demand comes between them: the
// pace of the reader's own pauses. The card posts each line as soon as the
// reader has freed the mailbox of the one before.
double MeasureLinesDuringOneReadPerSecond(Mode mode, const Settings& settings);

}  // namespace vornabench
