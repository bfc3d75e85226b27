// Recorder (see Recorder.h).
#include "Recorder.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "simulator/include/DrvXSim.h"

namespace vornaterm {

namespace {

constexpr const char* kNotRecorded = "---- not recorded";
// The most a recording may take: what the simulator reads, less room for
// the comments and keys around the rules.
constexpr std::size_t kRecordingMax = DRVXSIM_DEVICE_FILE_MAX_BYTES;
constexpr std::size_t kFrameBytes = 1024;
// What one event adds to the file at most, beyond its escaped text (six
// characters per byte at worst): the keys, the delay, the brackets.
constexpr std::size_t kEventBytes = 80;

bool EndsInReturn(const std::string& text) { return !text.empty() && text.back() == '\r'; }

std::string WithoutEnd(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// The interface's own traces that are no mailbox traffic: the digital I/O
// words ("DPRAM digin 1A2B") and a forced command mailbox, all without a
// carriage return.
bool IsMailboxTraffic(const std::string& text) {
  return text.compare(0, 6, "DPRAM ") != 0 || EndsInReturn(text);
}

// A delay in whole milliseconds, at most the hour a device file allows (a
// longer pause is replayed as an hour).
long long Milliseconds(std::int64_t micros) {
  constexpr long long kDelayMaxMs = 3600 * 1000;
  const long long ms = (micros + 500) / 1000;
  return ms < kDelayMaxMs ? ms : kDelayMaxMs;
}

std::string LineObject(const std::string& line, std::int64_t delayMicros, const char* delayKey) {
  std::string out = "{\"line\": " + DeviceText(WithoutEnd(line), true) + ", \"" + delayKey +
                    "\": " + std::to_string(Milliseconds(delayMicros));
  if (!EndsInReturn(line)) out += ", \"terminator\": false";
  return out + "}";
}

}  // namespace

std::string DeviceText(const std::string& bytes, bool isTemplate) {
  // The device file's texts are UTF-8 in which U+0080..U+00FF stand for the
  // single bytes 0x80..0xFF; written ASCII-only, they come out as \u00XX.
  std::string text;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (isTemplate && (c == '{' || c == '}')) {
      text.append(2, ch);
    } else if (c < 0x80) {
      text.push_back(ch);
    } else {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return nlohmann::json(text).dump(-1, ' ', true);
}

Recorder::Recorder() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  frequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
  start_ = t.QuadPart;
}

std::int64_t Recorder::Now() const {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  const std::int64_t ticks = t.QuadPart - start_;
  return ticks / frequency_ * 1000000 + ticks % frequency_ * 1000000 / frequency_;
}

void Recorder::Note(std::int32_t direction, const std::string& text) {
  if (!IsMailboxTraffic(text)) return;
  const std::int64_t now = Now();
  std::lock_guard<std::mutex> hold(lock_);
  const std::size_t bytes = kEventBytes + 6 * text.size();
  if (full_ || bytes_ + bytes > kRecordingMax - kFrameBytes) {
    full_ = true;  // the rest of the session is not kept
    return;
  }
  bytes_ += bytes;
  events_.push_back(Event{direction == 1, text, now});
}

std::string Recorder::DeviceFile(const std::string& about) const {
  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> hold(lock_);
    events = events_;
  }
  std::string identity;
  std::ostringstream rules, unasked;
  bool inRule = false, firstLine = true;
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.toCard) {
      if (inRule) rules << "]},\n";
      rules << "    {\"match\": " << DeviceText(WithoutEnd(e.text), false) << ", \"uses\": 1, \"reply\": [";
      inRule = true;
      firstLine = true;
      previous = e.micros;
      continue;
    }
    if (!inRule) {  // before any command: a line the card sent on its own
      unasked << (unasked.tellp() > 0 ? ",\n" : "") << "    " << LineObject(e.text, e.micros, "afterMs");
      continue;
    }
    if (identity.empty() && e.text.compare(0, 1, "V") == 0 && i > 0 && WithoutEnd(events[i - 1].text) == "?ver" &&
        events[i - 1].toCard) {
      identity = WithoutEnd(e.text);
    }
    rules << (firstLine ? "\n      " : ",\n      ") << LineObject(e.text, e.micros - previous, "delayMs");
    firstLine = false;
    previous = e.micros;
  }
  if (inRule) rules << "]}\n";

  std::ostringstream out;
  out << "// " << about << "\n"
      << "// Replays the exchange: each command once, in the order recorded, with\n"
      << "// its lines at the recorded delays. Any other command gets \"" << kNotRecorded << "\"\n"
      << "// and is named in the simulator's log.\n"
      << "{\n"
      << "  \"format\": \"vorna-device/1\",\n";
  if (!identity.empty()) out << "  \"identity\": " << DeviceText(identity, false) << ",\n";
  out << "  \"logUnmatched\": true,\n"
      << "  \"default\": \"" << kNotRecorded << "\",\n";
  if (unasked.tellp() > 0) out << "  \"unasked\": [\n" << unasked.str() << "\n  ],\n";
  out << "  \"rules\": [\n" << rules.str() << "  ]\n}\n";
  return out.str();
}

bool Recorder::Write(const std::string& path, const std::string& about, std::string& error) const {
  bool full = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    full = full_;
  }
  const std::string text = DeviceFile(about);
  if (full || text.size() > kRecordingMax) {
    error = "the recording is not written to " + path + ": the session grew past " +
            std::to_string(kRecordingMax) + " bytes, the largest device file the simulator reads (record a shorter session)";
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    error = "cannot write the recording to " + path;
    return false;
  }
  return true;
}

std::string Recorder::CheckTarget(const std::string& path, bool replace) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return path + " is a folder, not a file";
  if (exists && !replace) return path + " exists already (give --force to replace it)";
  // Opened for writing now, so that a bad folder or a read-only file is
  // found before the session; a file made only for the test is removed.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  exists ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "cannot " + std::string(exists ? "write " : "create ") + path + " (system error " +
           std::to_string(GetLastError()) + ")";
  }
  CloseHandle(file);
  if (!exists) DeleteFileA(path.c_str());
  return "";
}

}  // namespace vornaterm
