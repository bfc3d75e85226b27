// vornabench: measures, in one run on a simulated card, the command round
// trip and the delivery latency of a line in interrupt and polling mode next
// to the two-wake-up floor, the reader thread's processor time while idle and
// during a full answer time-out, the destructor's time and the rate of
// unsolicited lines; prints a table, or JSON with --json.
//
// Threads: the main thread runs every measurement; a measurement's own
// threads are joined before it returns.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Machine.h"
#include "Measurements.h"
#include "Report.h"
#include "driverx/DrvX_Dyn.h"

namespace vornabench {
namespace {

constexpr double kPollIntervalMs = 10;  // the interface's poll interval after construction
constexpr int kAccountingCheckMs = 200;

void MeasureAll(const Settings& settings, Report& report) {
  const Summary floor = MeasureWakeFloor(settings);
  report.Add({"wake-up floor: event round trip between two threads", "us", floor.median, floor.p99, "two wake-ups"});

  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    const std::string m = ModeName(mode);
    const ExchangeTimes t = MeasureExchange(mode, settings);
    report.Add({m + ": round trip WriteLine + ReadAnswer", "us", t.roundTripUs.median, t.roundTripUs.p99, ""});
    report.Add({m + ": delivery, card posted .. read returned", "us", t.deliveryUs.median, t.deliveryUs.p99, ""});
    report.Add({m + ": round trip / floor", "x", t.roundTripUs.median / floor.median, t.roundTripUs.p99 / floor.p99,
                "medians, p99s"});
    report.Add({m + ": delivery / floor", "x", t.deliveryUs.median / floor.median, t.deliveryUs.p99 / floor.p99,
                "medians, p99s"});
    if (mode == Mode::kInterrupt) {
      report.AddGoal("interrupt: delivery median / floor median", t.deliveryUs.median / floor.median, 2.0, "x");
    } else {
      report.AddGoal("polling: delivery p99 (poll interval + 2 ms)", t.deliveryUs.p99 / 1000.0, kPollIntervalMs + 2.0,
                     "ms");
    }
  }

  const double check = MeasureAccountingCheckMs(kAccountingCheckMs);
  report.Add({"accounting check: a thread spinning for " + std::to_string(kAccountingCheckMs) + " ms", "ms", check, -1,
              "should be close to the spin"});

  const double idle = MeasureIdleReaderCpuMs(settings);
  report.Add({"reader CPU while idle for " + std::to_string(settings.idleMs) + " ms", "ms", idle, -1, "thread's own time"});
  report.AddGoal("reader CPU while idle", idle, 0.0, "ms");

  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    const std::string m = ModeName(mode);
    const TimeoutCpu t = MeasureTimeoutCpu(mode, settings);
    const std::string span = "during a " + std::to_string(static_cast<long>(t.elapsedMs)) + " ms time-out";
    report.Add({m + ": reader CPU " + span, "ms", t.readerMs, -1, "polls every 10 ms"});
    report.Add({m + ": caller CPU " + span, "ms", t.callerMs, -1, ""});
    // No spinning: the waiting pair uses well under 5 % of one processor.
    report.AddGoal(m + ": reader + caller CPU share during time-out", (t.readerMs + t.callerMs) / t.elapsedMs * 100.0,
                   5.0, "% of one processor");
  }

  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    const std::string m = ModeName(mode);
    for (const bool polling : {false, true}) {
      const Summary d = MeasureDestructorMs(mode, polling, settings);
      report.Add({m + ": destructor, reader " + (polling ? "polling" : "idle"), "ms", d.median, d.p99,
                  std::to_string(d.count) + " objects; p99 = max"});
    }
  }

  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    report.Add({std::string(ModeName(mode)) + ": unsolicited lines", "lines/s", MeasureStreamLinesPerSecond(mode, settings),
                -1, std::to_string(settings.streamLines) + " lines"});
  }
}

bool ParseArgs(int argc, char** argv, bool& json, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--quick") {  // a short run, e.g. to check that it works
      settings.samples = 40;
      settings.floorSamples = 400;
      settings.idleMs = 500;
      settings.timeoutMs = 500;
      settings.streamLines = 60;
      settings.destroyRepeats = 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace vornabench

int main(int argc, char** argv) {
  using namespace vornabench;
  bool json = false;
  Settings settings;
  if (!ParseArgs(argc, argv, json, settings)) {
    std::fprintf(stderr, "usage: vornabench [--json] [--quick]\n");
    return 2;
  }
  const drvx::DriverXModule driverx;
  Report report;
  report.machine = DescribeMachine();
  try {
    MeasureAll(settings, report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornabench: %s\n", e.what());
    return 1;
  }
  const std::string text = json ? FormatJson(report) : FormatTable(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
