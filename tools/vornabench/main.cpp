// vornabench: measures, in one run on a simulated card, the command round
// trip and the delivery latency of a line in interrupt and polling mode next
// to the two-wake-up floor (sampled beside them), the reader thread's
// processor time while idle and during a full answer time-out, the
// destructor's time and the rate of unsolicited lines; prints a table, or
// JSON with --json, and exits non-zero when a goal is not met.
//
// Threads: the main thread runs every measurement; a measurement's own
// threads are joined before it returns.
#include <algorithm>
#include <cerrno>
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

enum ExitCode : int { kExitMet = 0, kExitFailed = 1, kExitUsage = 2, kExitNotMet = 3 };

std::string Blocks(const Settings& settings) {
  return std::to_string(settings.blocks) + " blocks of " + std::to_string(settings.samples / settings.blocks);
}

void MeasureExchanges(const Settings& settings, Report& report) {
  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    const std::string m = ModeName(mode);
    const ExchangeTimes t = MeasureExchange(mode, settings);
    const Summary& floor = t.floorUs;
    report.Add({m + ": wake-up floor, beside each round trip", "us", floor.median, floor.p99, "two wake-ups"});
    report.Add({m + ": round trip WriteLine + ReadAnswer", "us", t.roundTripUs.median, t.roundTripUs.p99, ""});
    report.Add({m + ": delivery, card posted .. read returned", "us", t.deliveryUs.median, t.deliveryUs.p99, ""});
    report.Add({m + ": round trip / floor", "x", t.roundTripUs.median / floor.median, t.roundTripUs.p99 / floor.p99,
                "medians, p99s"});
    report.Add({m + ": delivery / floor", "x", t.deliveryUs.median / floor.median, t.deliveryUs.p99 / floor.p99,
                "medians, p99s"});
    const Summary blocks = Summarize(t.deliveryRatioBlocks);
    const auto [low, high] = std::minmax_element(t.deliveryRatioBlocks.begin(), t.deliveryRatioBlocks.end());
    if (low != t.deliveryRatioBlocks.end()) {
      report.Add({m + ": delivery / floor, median of block medians", "x", blocks.median, -1,
                  Blocks(settings) + ", lowest .. highest", *low, *high});
    }
    if (mode == Mode::kInterrupt) {
      report.AddGoal("interrupt: delivery median / floor median", t.deliveryUs.median / floor.median, 2.0, "x");
    } else {
      report.AddGoal("polling: delivery p99 (poll interval + 2 ms)", t.deliveryUs.p99 / 1000.0, kPollIntervalMs + 2.0,
                     "ms");
    }
  }
}

void MeasureAll(const Settings& settings, Report& report) {
  MeasureExchanges(settings, report);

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

const char* const kUsage =
    "usage: vornabench [--quick] [--json] [--card N] [--goal-factor F]\n"
    "\n"
    "Measures the card interface on the simulated card and checks the goals.\n"
    "\n"
    "  --quick          a short run (40 round trips a mode, short spans), e.g. to\n"
    "                   check that it works; its verdicts are rougher\n"
    "  --json           the report as JSON instead of a table\n"
    "  --card N         the simulated card's number, 0 to 65535 (default 0); one\n"
    "                   that no other program holds\n"
    "  --goal-factor F  scale every goal's limit by F (0 puts them out of reach)\n"
    "\n"
    "Exit codes: 0 every goal met, 1 the benchmark could not run, 2 bad usage,\n"
    "3 a goal NOT MET.\n";

bool ParseNumber(const std::string& text, double lo, double hi, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && value >= lo && value <= hi;
}

// On a usage error returns false and sets error to one line.
bool ParseArgs(int argc, char** argv, bool& json, Settings& settings, Report& report, bool& help, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0;
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      help = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--quick") {
      settings.samples = 40;
      settings.blocks = 4;
      settings.idleMs = 500;
      settings.timeoutMs = 500;
      settings.streamLines = 60;
      settings.destroyRepeats = 2;
    } else if (arg == "--card") {
      if (!hasValue || !ParseNumber(argv[++i], 0, 65535, number) || number != static_cast<int>(number)) {
        error = "--card needs a card number from 0 to 65535";
        return false;
      }
      settings.card = static_cast<int>(number);
    } else if (arg == "--goal-factor") {
      if (!hasValue || !ParseNumber(argv[++i], 0, 1e6, number)) {
        error = "--goal-factor needs a number from 0 up";
        return false;
      }
      report.goalFactor = number;
    } else {
      error = "unknown option " + arg;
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
  bool help = false;
  Settings settings;
  Report report;
  std::string error;
  if (!ParseArgs(argc, argv, json, settings, report, help, error)) {
    std::fprintf(stderr, "vornabench: %s (vornabench --help shows the usage)\n", error.c_str());
    return kExitUsage;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return kExitMet;
  }
  const drvx::DriverXModule driverx;
  report.machine = DescribeMachine();
  try {
    MeasureAll(settings, report);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    const bool held = message.find("Failed to create mutex") != std::string::npos;
    std::fprintf(stderr, "vornabench: card %d: %s%s\n", settings.card, message.c_str(),
                 held ? " -- another program has this card open: close it, or pick another with --card N" : "");
    return kExitFailed;
  }
  const std::string text = json ? FormatJson(report) : FormatTable(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return report.AllGoalsMet() ? kExitMet : kExitNotMet;
}
