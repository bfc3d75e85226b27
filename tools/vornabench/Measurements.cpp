// The benchmark's measurements (see Measurements.h). Times come from the
// simulator's clock (the performance counter in microseconds), processor
// times from the threads' own accounting (GetThreadTimes).
#include "Measurements.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "DrvXSim.h"
#include "WakeFloor.h"
#include "iface/DpramMap.h"
#include "platform/Deadline.h"
#include "platform/Event.h"
#include "platform/Handle.h"

namespace vornabench {

namespace {

constexpr int kWarmUp = 10;      // round trips not counted
constexpr DWORD kSettleMs = 50;  // lets the reader reach its idle or polling state
constexpr DWORD kLineTakenMs = 50;  // a generous bound on one line's way through the mailbox
constexpr std::uint32_t kStreamLineLimitMs = 2000;  // each streamed line is read within this

double ThreadCpuMs(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
    throw plat::Exception("GetThreadTimes failed: " + std::to_string(GetLastError()));
  }
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}

// The times at which the card posted its lines, oldest first.
std::vector<std::int64_t> LinesPosted(int card) {
  std::vector<std::int64_t> times;
  const int count = DrvXSim_TrafficCount(card);
  DrvXSimTraffic entry{};
  for (int i = 0; i < count; ++i) {
    if (DrvXSim_GetTraffic(card, i, &entry) != 0 && entry.kind == DRVXSIM_TRAFFIC_LINE_POSTED) {
      times.push_back(entry.timeMicros);
    }
  }
  return times;
}

void PostLines(int card, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string line = "LINE " + std::to_string(i) + "\r";
    if (DrvXSim_PostLine(card, line.data(), static_cast<int>(line.size())) == 0) {
      throw plat::Exception("the simulator refused to queue a line");
    }
  }
}

// When the card posted the last answer-shaped line of its traffic record, or -1.
std::int64_t LastAnswerPosted(int card) {
  std::int64_t when = -1;
  const int count = DrvXSim_TrafficCount(card);
  DrvXSimTraffic entry{};
  for (int i = 0; i < count; ++i) {
    if (DrvXSim_GetTraffic(card, i, &entry) != 0 && entry.kind == DRVXSIM_TRAFFIC_LINE_POSTED && entry.length > 4 &&
        entry.text[0] == '@') {
      when = entry.timeMicros;
    }
  }
  return when;
}

}  // namespace

ExchangeTimes MeasureExchange(Mode mode, const Settings& settings, int replyDelayMs) {
  const auto card = OpenCard(mode, settings.card);
  DrvXSim_SetReplyDelay(settings.card, replyDelayMs);
  WakeFloor floor;
  std::vector<double> roundTrips;
  std::vector<double> deliveries;
  std::vector<double> floors;
  std::string answer;
  for (int i = 0; i < settings.samples + kWarmUp; ++i) {
    const double floorUs = floor.SampleUs();
    DrvXSim_ClearTraffic(settings.card);
    const std::int64_t start = NowMicros();
    card->WriteLine("?echo bench\r");
    card->ReadAnswer(answer);
    const std::int64_t end = NowMicros();
    const std::int64_t posted = LastAnswerPosted(settings.card);
    if (i < kWarmUp || posted < 0) continue;  // a pair counts whole or not at all
    floors.push_back(floorUs);
    roundTrips.push_back(static_cast<double>(end - start));
    deliveries.push_back(static_cast<double>(end - posted));
  }
  return {Summarize(roundTrips), Summarize(deliveries), Summarize(floors),
          BlockRatios(deliveries, floors, static_cast<std::size_t>(settings.blocks))};
}

double MeasureIdleReaderCpuMs(const Settings& settings) {
  const auto card = OpenCard(Mode::kInterrupt, settings.card);
  Sleep(kSettleMs);
  const double before = ThreadCpuMs(card->ReaderThread());
  Sleep(static_cast<DWORD>(settings.idleMs));
  return ThreadCpuMs(card->ReaderThread()) - before;
}

TimeoutCpu MeasureTimeoutCpu(Mode mode, const Settings& settings) {
  const auto card = OpenCard(mode, settings.card);
  DrvXSim_SetSilent(settings.card, 1);
  card->WriteLine("?echo never\r");
  const double reader0 = ThreadCpuMs(card->ReaderThread());
  const double caller0 = ThreadCpuMs(GetCurrentThread());
  const std::int64_t start = NowMicros();
  std::string answer;
  try {
    card->ReadAnswer(answer, static_cast<std::uint32_t>(settings.timeoutMs));
    throw plat::Exception("a silent card answered");
  } catch (const ETimeoutIFACE&) {
    // the time-out waited for
  }
  TimeoutCpu result;
  result.elapsedMs = static_cast<double>(NowMicros() - start) / 1000.0;
  result.readerMs = ThreadCpuMs(card->ReaderThread()) - reader0;
  result.callerMs = ThreadCpuMs(GetCurrentThread()) - caller0;
  return result;
}

double MeasureAccountingCheckMs(int spinMs) {
  // Read while the thread still runs: wine's accounting of threads that have
  // ended is not to be trusted.
  struct Spinner {
    std::atomic<bool> stop{false};
    static DWORD WINAPI Run(LPVOID self) {
      volatile unsigned long long sink = 0;
      while (!static_cast<Spinner*>(self)->stop) sink = sink + 1;
      return 0;
    }
  } spinner;
  const plat::UniqueHandle thread(CreateThread(nullptr, 0, &Spinner::Run, &spinner, 0, nullptr));
  if (!thread) throw plat::Exception("cannot start the spinning thread");
  Sleep(static_cast<DWORD>(spinMs));
  const double cpu = ThreadCpuMs(thread.get());
  spinner.stop = true;
  WaitForSingleObject(thread.get(), INFINITE);  // ends at its next test of stop
  return cpu;
}

Summary MeasureDestructorMs(Mode mode, bool readerPolling, const Settings& settings) {
  std::vector<double> samples;
  for (int i = 0; i < settings.destroyRepeats; ++i) {
    auto card = OpenCard(mode, settings.card);
    if (readerPolling) card->KeepReaderPolling();
    Sleep(kSettleMs);
    const std::int64_t start = NowMicros();
    card.reset();
    samples.push_back(static_cast<double>(NowMicros() - start) / 1000.0);
  }
  return Summarize(samples);
}

double MeasureStreamLinesPerSecond(Mode mode, const Settings& settings) {
  const auto card = OpenCard(mode, settings.card);
  const std::int64_t start = NowMicros();
  PostLines(settings.card, settings.streamLines);
  std::string line;
  for (int i = 0; i < settings.streamLines; ++i) card->ReadLine(line, kStreamLineLimitMs);
  const double seconds = static_cast<double>(NowMicros() - start) / 1e6;
  return static_cast<double>(settings.streamLines) / seconds;
}

double MeasureLinesDuringOneReadPerSecond(Mode mode, const Settings& settings) {
  const auto card = OpenCard(mode, settings.card);
  card->KeepReaderPolling();
  Sleep(kSettleMs);  // the pauses have grown to the poll interval
  DrvXSim_ClearTraffic(settings.card);
  PostLines(settings.card, settings.streamLines);
  // Taken once the card has posted them all and the reader freed the mailbox.
  const plat::Deadline limit(static_cast<std::uint32_t>(settings.streamLines) * kLineTakenMs);
  std::vector<std::int64_t> posted;
  for (;;) {
    posted = LinesPosted(settings.card);
    if (posted.size() >= static_cast<std::size_t>(settings.streamLines) &&
        DrvXSim_ReadCell(settings.card, dpram::DPR_ANS_SEM) == 0) {
      break;
    }
    if (limit.Expired()) throw plat::Exception("the reader did not take the lines of a read in progress");
    Sleep(1);
  }
  if (posted.size() < 2) throw plat::Exception("too few lines to time");
  // From the first line's posting to the last's: each posting follows the
  // reader's release of the line before.
  const double seconds = static_cast<double>(posted.back() - posted.front()) / 1e6;
  return static_cast<double>(posted.size() - 1) / seconds;
}

}  // namespace vornabench
