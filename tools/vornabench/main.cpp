// vornabench: measures, in one run on a simulated card, the command round
// trip and the delivery latency of a line in interrupt and polling mode (and
// in polling mode against a card that takes a millisecond to answer) next
// to the two-wake-up floor (sampled beside them), the reader thread's
// processor time while idle and during a full answer time-out, the
// destructor's time and the rate of unsolicited lines (one ReadLine each,
// and during one read); prints a table, or JSON with --json, and exits
// non-zero when a goal is not met.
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
// Polling mode with the default settings and a card that answers within about
// a millisecond: the round trip's median and the rate of unsolicited lines.
constexpr double kPollingRoundTripMs = 3;
constexpr double kPollingLinesPerSecond = 300;
// Processor time of the reader and the caller during a time-out, in % of one
// processor: no spinning in either mode, and polling mode's polls cheap.
constexpr double kTimeoutCpuPercent = 5;
constexpr double kPollingTimeoutCpuPercent = 1;
constexpr int kAccountingCheckMs = 200;

enum ExitCode : int { kExitMet = 0, kExitFailed = 1, kExitUsage = 2, kExitNotMet = 3 };

std::string Blocks(const Settings& settings) {
  return std::to_string(settings.blocks) + " blocks of " + std::to_string(settings.samples / settings.blocks);
}

// The exchanges measured: each mode with the card answering as soon as it
// can, and polling mode with a card that takes a millisecond, so that the
// reader's first look after the read began finds nothing.
struct ExchangeCase {
  Mode mode;
  int replyDelayMs;
  const char* name;
};
constexpr ExchangeCase kExchangeCases[] = {
    {Mode::kInterrupt, 0, "interrupt"},
    {Mode::kPolling, 0, "polling"},
    {Mode::kPolling, 1, "polling (1 ms card)"},
};

void MeasureExchanges(const Settings& settings, Report& report) {
  for (const ExchangeCase& c : kExchangeCases) {
    const Mode mode = c.mode;
    const std::string m = c.name;
    const ExchangeTimes t = MeasureExchange(mode, settings, c.replyDelayMs);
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
      continue;
    }
    if (c.replyDelayMs == 0) {
      report.AddGoal("polling: delivery p99 (poll interval + 2 ms)", t.deliveryUs.p99 / 1000.0, kPollIntervalMs + 2.0,
                     "ms");
    }
    report.AddGoal(m + ": round trip median", t.roundTripUs.median / 1000.0, kPollingRoundTripMs, "ms");
  }
}

// A line rate as the time a line takes, so that the goal is a limit from above.
void AddLineRateGoal(Report& report, const std::string& name, double linesPerSecond) {
  report.AddGoal(name + " (" + std::to_string(static_cast<int>(kPollingLinesPerSecond)) + " lines/s)",
                 1000.0 / linesPerSecond, 1000.0 / kPollingLinesPerSecond, "ms a line");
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
    report.Add({m + ": reader CPU " + span, "ms", t.readerMs, -1, "polls after 1, 2, 4, 8 ms, then every 10 ms"});
    report.Add({m + ": caller CPU " + span, "ms", t.callerMs, -1, ""});
    report.AddGoal(m + ": reader + caller CPU share during time-out", (t.readerMs + t.callerMs) / t.elapsedMs * 100.0,
                   mode == Mode::kPolling ? kPollingTimeoutCpuPercent : kTimeoutCpuPercent, "% of one processor");
  }

  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    const std::string m = ModeName(mode);
    for (const bool polling : {false, true}) {
      const Summary d = MeasureDestructorMs(mode, polling, settings);
      report.Add({m + ": destructor, reader " + (polling ? "polling" : "idle"), "ms", d.median, d.p99,
                  std::to_string(d.count) + " objects; p99 = max"});
    }
  }

  const std::string lines = std::to_string(settings.streamLines) + " lines";
  for (const Mode mode : {Mode::kInterrupt, Mode::kPolling}) {
    const std::string m = ModeName(mode);
    const double perRead = MeasureStreamLinesPerSecond(mode, settings);
    report.Add({m + ": unsolicited lines", "lines/s", perRead, -1, lines + ", one ReadLine each"});
    const double duringRead = MeasureLinesDuringOneReadPerSecond(mode, settings);
    report.Add({m + ": unsolicited lines during one read", "lines/s", duringRead, -1,
                lines + ", no new read between them"});
    if (mode == Mode::kPolling) {
      AddLineRateGoal(report, m + ": unsolicited lines", perRead);
      AddLineRateGoal(report, m + ": unsolicited lines during one read", duringRead);
    }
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
