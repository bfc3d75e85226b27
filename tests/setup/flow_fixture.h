// Shared by the flow tests: runs the set-up flow with the dialog replaced and
// the service commands recorded instead of started.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driverx/DrvX_Dyn.h"
#include "platform/Dialogs.h"
#include "setup/SetupFlow.h"
#include "setup/SetupLog.h"
#include "utils/PathUtils.h"

struct ShownDialog {
  std::string text;
  plat::DialogType type;
};

// The toolkit library is loaded once per suite and nothing here checks the result, so the same
// fixture also serves a suite that runs without the library.
class SetupFlowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { drvx::LoadDriverX(); }
  static void TearDownTestSuite() { drvx::UnloadDriverX(); }

  // An override must call this first. The command list is static and outlives each test, so it is
  // emptied here. The handler captures this, so TearDown has to put the previous one back before
  // the object is destroyed.
  void SetUp() override {
    Commands().clear();
    previous_ = plat::SetMessageDlgHandler(
        [this](const std::string& text, plat::DialogType type) { dialogs_.push_back({text, type}); });
  }
  void TearDown() override { plat::SetMessageDlgHandler(std::move(previous_)); }

  SetupState Run() {
    SetupLog log;
    return RunSetupFlow(&RecordCommand, log);
  }

  // Static because RecordCommand is handed over as a plain function pointer and has no object to
  // store into.
  static std::vector<std::pair<std::string, std::string>>& Commands() {
    static std::vector<std::pair<std::string, std::string>> commands;
    return commands;
  }
  static RunOutcome RecordCommand(const std::string& program, const std::string& commandLine) {
    Commands().emplace_back(program, commandLine);
    return {true, 0};
  }

  static std::string DestinationFile() { return GetSystemDir() + "drivers\\Driverx.sys"; }
  // A file that cannot be opened gives an empty string, just like an empty file, so comparing two
  // files needs a separate check that one has content.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }

  std::vector<ShownDialog> dialogs_;

private:
  plat::MessageDlgHandler previous_;
};
