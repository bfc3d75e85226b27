// direct_queries: the direct side of vornaserver's benchmark. One thread
// per card opens the card through the interface library and makes the same
// query the benchmark's clients make through the server ("?echo bench":
// WriteLine, then ReadAnswer), timing each round trip on the performance
// counter; the threads start together. Prints one JSON line: the cards, the
// queries made, the elapsed time of the slowest thread, the aggregate rate
// and the median and 99th percentile round trip over all threads.
//
// Usage: direct_queries CARD[,CARD...] QUERIES_PER_CARD [--pump]
//        direct_queries --echo PORT [--select]
// --pump reads as the server does: a thread of its own per card keeps a
// ReadLine waiting all the time and hands each line to the querying thread
// through an event, no sockets involved.
// The second form is the floor of any server under this system: a bare
// Winsock line echo on 127.0.0.1:PORT (one client, each line sent back as
// it came, no card), ended by its client closing; with blocking calls, or
// with --select the way the server waits (WSAEventSelect, an event wait,
// WSAEnumNetworkEvents, then the call).
//
// Threads: the main thread starts one worker per card, sets the start event
// and joins them; each worker owns its card object and its samples.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"
#include "platform/Event.h"

namespace {

constexpr int kWarmUp = 50;
constexpr std::uint32_t kAnswerLimitMs = 2000;

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

struct Worker {
  std::uint16_t card = 0;
  int queries = 0;
  bool pump = false;
  std::vector<double> samples;  // seconds
  double start = 0;
  double end = 0;
  std::string error;

  void Run(const plat::TEvent& go) {
    try {
      TIFACE_PCIT iface;
      iface.Open(0, card);
      std::string answer;
      for (int i = 0; i < kWarmUp; ++i) Query(iface, answer);
      Pump reader(iface, pump);
      go.WaitFor(INFINITE);
      samples.reserve(static_cast<std::size_t>(queries));
      start = Now();
      for (int i = 0; i < queries; ++i) {
        const double t0 = Now();
        if (pump) {
          iface.WriteLine("?echo bench\r");
          reader.got.WaitFor(INFINITE);
        } else {
          Query(iface, answer);
        }
        samples.push_back(Now() - t0);
      }
      end = Now();
    } catch (const std::exception& e) {
      error = "card " + std::to_string(card) + ": " + e.what();
    }
  }

  // The server's way of reading: one ReadLine always waiting.
  struct Pump {
    Pump(TIFACE_PCIT& iface, bool on) : iface_(iface) {
      if (on) thread_ = std::thread([this] { Loop(); });
    }
    ~Pump() {
      iface_.Shutdown();
      if (thread_.joinable()) thread_.join();
    }
    void Loop() {
      std::string line;
      for (;;) {
        try {
          iface_.ReadLine(line, 250);
          got.SetEvent();
        } catch (const ETimeoutIFACE&) {
        } catch (const EAbort&) {
          return;
        }
      }
    }
    TIFACE_PCIT& iface_;
    plat::TEvent got{plat::TEvent::Reset::Automatic};
    std::thread thread_;
  };

  static void Query(TIFACE_PCIT& iface, std::string& answer) {
    iface.WriteLine("?echo bench\r");
    iface.ReadAnswer(answer, kAnswerLimitMs);
    if (answer != "@@@@ bench\r") throw std::runtime_error("unexpected answer " + answer);
  }
};

double Percentile(std::vector<double>& v, double p) {
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

int Echo(unsigned short port, bool select) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) return 1;
  std::printf("echo listening\n");
  std::fflush(stdout);
  SOCKET client = accept(listener, nullptr, nullptr);
  const BOOL noDelay = TRUE;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  char buffer[4096];
  if (select) {
    const WSAEVENT ready = WSACreateEvent();
    WSAEventSelect(client, ready, FD_READ | FD_WRITE | FD_CLOSE);
    for (;;) {
      WaitForSingleObject(ready, INFINITE);
      WSANETWORKEVENTS happened;
      WSAEnumNetworkEvents(client, ready, &happened);
      const int n = recv(client, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) break;
      if (n > 0) send(client, buffer, n, 0);
    }
    WSAEventSelect(client, nullptr, 0);
    WSACloseEvent(ready);
  } else {
    for (int n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) send(client, buffer, n, 0);
  }
  closesocket(client);
  closesocket(listener);
  WSACleanup();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--echo") {
    return Echo(static_cast<unsigned short>(std::atoi(argv[2])), argc == 4 && std::string(argv[3]) == "--select");
  }
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "--pump")) {
    std::fprintf(stderr, "usage: direct_queries CARD[,CARD...] QUERIES_PER_CARD [--pump]\n");
    return 2;
  }
  const drvx::DriverXModule driverx;
  std::vector<Worker> workers;
  std::stringstream list(argv[1]);
  for (std::string item; std::getline(list, item, ',');) {
    Worker w;
    w.card = static_cast<std::uint16_t>(std::atoi(item.c_str()));
    w.queries = std::atoi(argv[2]);
    w.pump = argc == 4;
    workers.push_back(w);
  }
  const plat::TEvent go(plat::TEvent::Reset::Manual);
  std::vector<std::thread> threads;
  for (Worker& w : workers) threads.emplace_back([&w, &go] { w.Run(go); });
  Sleep(500);  // every card open and warmed up (a failure is reported below)
  go.SetEvent();
  for (std::thread& t : threads) t.join();
  std::vector<double> all;
  double first = 1e300;
  double last = 0;
  for (const Worker& w : workers) {
    if (!w.error.empty()) {
      std::fprintf(stderr, "direct_queries: %s\n", w.error.c_str());
      return 1;
    }
    all.insert(all.end(), w.samples.begin(), w.samples.end());
    first = std::min(first, w.start);
    last = std::max(last, w.end);
  }
  const double elapsed = last - first;
  std::printf("{\"cards\": %zu, \"queries\": %zu, \"elapsed_s\": %.4f, \"rate\": %.1f, \"median_us\": %.1f, \"p99_us\": %.1f}\n",
              workers.size(), all.size(), elapsed, static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5) * 1e6,
              Percentile(all, 0.99) * 1e6);
  return 0;
}
