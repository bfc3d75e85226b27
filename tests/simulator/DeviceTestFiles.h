// Helpers of the device file tests: a file in the temporary folder that is
// removed again, the reason a card gave for refusing its file, the
// simulator's log, and card 0 connected to a device file of the test's. Main test thread only.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include <utility>
#include <vector>

#include "DrvXSim.h"
#include "SimTestSupport.h"

namespace simtest {

// A file in the temporary folder, removed again when the owner goes.
class TempFile {
public:
  TempFile(const std::string& name, const std::string& text) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    path_ = std::string(dir) + "vorna-device-" + std::to_string(GetCurrentProcessId()) + "-" + name + ".json";
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempFile() { DeleteFileA(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

inline std::string DeviceError(int card) {
  char buffer[1024];
  DrvXSim_DeviceError(card, buffer, sizeof buffer);
  return buffer;
}

inline std::string LogText() {
  char path[MAX_PATH];
  DrvXSim_LogPath(path, sizeof path);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Card 0 on the plain toolkit, running a device file chosen for card 0
// alone through the environment (DRVXSIM_DEVICE, naming a file that does not
// exist, is for every other card: card 0's own setting must win).
class DeviceOnCard0 : public ConnectedCard {
protected:
  DeviceOnCard0(const char* name, const char* text) : file_(name, text) {}
  void SetUp() override {
    SetEnvironmentVariableA("DRVXSIM_DEVICE", "no-such-device-file.json");
    SetEnvironmentVariableA("DRVXSIM_DEVICE_0", file_.Path().c_str());
    connectBefore_ = DrvXSim_NowMicros();
    ConnectedCard::SetUp();
  }
  void TearDown() override {
    ConnectedCard::TearDown();
    SetEnvironmentVariableA("DRVXSIM_DEVICE", nullptr);
    SetEnvironmentVariableA("DRVXSIM_DEVICE_0", nullptr);
    DrvXSim_Reset();
  }
  std::string MailboxCells(int count) const {
    std::string cells;
    for (int i = 0; i < count; ++i) cells.push_back(static_cast<char>(HostCell(65 + i)));
    return cells;
  }
  // The lines card 0 has posted, with their times since just before the connect.
  std::vector<std::pair<std::string, long long>> Posted() const {
    std::vector<std::pair<std::string, long long>> lines;
    DrvXSimTraffic e;
    for (int i = 0; DrvXSim_GetTraffic(0, i, &e) != 0; ++i) {
      if (e.kind != DRVXSIM_TRAFFIC_LINE_POSTED) continue;
      lines.emplace_back(std::string(reinterpret_cast<const char*>(e.text), e.length), e.timeMicros - connectBefore_);
    }
    return lines;
  }
  TempFile file_;
  long long connectBefore_ = 0;
};

}  // namespace simtest
