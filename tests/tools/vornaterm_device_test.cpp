// vornaterm's device file options as a user meets them, run as a program
// against the simulated card: --record writes a device file that, chosen with
// DRVXSIM_DEVICE, replays the same session; --check-device checks a file
// without a card; a bad device file stops the Open with its reason shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

const char* const kProgram = "vornaterm.exe";
const char* const kCard = "43";  // a card number of this program's own (see vornaterm_program_test.cpp)

std::string TempPath(const std::string& name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "vornaterm-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// The lines of an output that are (or are not) marked [unasked], in order.
std::vector<std::string> Marked(const std::string& out, bool unasked) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(out)) {
    if ((line.compare(0, 10, "[unasked] ") == 0) == unasked) lines.push_back(line);
  }
  return lines;
}

class VornatermDevice : public ::testing::Test {
protected:
  void SetUp() override {
    SetEnvironmentVariableA("DRVXSIM_CONFIGURED", "1");
    SetEnvironmentVariableA("DRVXSIM_CARDS", kCard);
  }
  void TearDown() override {
    SetEnvironmentVariableA("DRVXSIM_DEVICE", nullptr);
    for (const std::string& file : files_) DeleteFileA(file.c_str());
  }
  std::string File(const std::string& name, const char* text = nullptr) {
    files_.push_back(TempPath(name));
    if (text != nullptr) std::ofstream(files_.back(), std::ios::binary) << text;
    return files_.back();
  }
  std::vector<std::string> files_;
};

TEST_F(VornatermDevice, RecordingReplaysTheSameSession) {
  const std::string recording = File("session.json");
  const std::vector<std::string> commands{"?echo hi", "!send 2", ":chan 2", "?dout"};
  // --listen: the unasked lines may still be on their way after the last reply.
  std::vector<std::string> args{"--card", kCard, "--listen", "500", "--record", recording};
  args.insert(args.end(), commands.begin(), commands.end());
  const RunResult recorded = RunToEnd(kProgram, args);
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(Marked(recorded.out, false),
            (std::vector<std::string>{"@@@@ hi", "@@@@ SEND 2", "CH2 3333", "@@@@ DOUT 0000"}));
  EXPECT_EQ(Marked(recorded.out, true), (std::vector<std::string>{"[unasked] MSG 1 OF 2", "[unasked] MSG 2 OF 2"}));

  SetEnvironmentVariableA("DRVXSIM_DEVICE", recording.c_str());
  args = {"--card", kCard, "--listen", "500"};
  args.insert(args.end(), commands.begin(), commands.end());
  const RunResult replayed = RunToEnd(kProgram, args);
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  // The same replies and the same unasked lines, each in their order; where
  // an unasked line shows among the replies depends on when the terminal's
  // pump reads it, in either run.
  EXPECT_EQ(Marked(replayed.out, false), Marked(recorded.out, false)) << replayed.out;
  EXPECT_EQ(Marked(replayed.out, true), Marked(recorded.out, true)) << replayed.out;

  const RunResult diverged = RunToEnd(kProgram, {"--card", kCard, "?echo hi", "?echo other"});
  EXPECT_EQ(SplitLines(diverged.out), (std::vector<std::string>{"@@@@ hi", "---- not recorded"}));
}

TEST_F(VornatermDevice, RecordTargetIsCheckedBeforeTheSession) {
  const std::string existing = File("existing.json", "keep me");
  const std::string missingFolder = TempPath("no-such-folder") + "\\session.json";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // a part of it
  };
  const Case cases[] = {
      {{"--record", existing}, 2, "vornaterm: --record: " + existing + " exists already (give --force to replace it)"},
      {{"--record", missingFolder}, 2, "vornaterm: --record: cannot create " + missingFolder},
      {{"--record", existing, "--force"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--card", kCard};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("?echo hi");
    const RunResult r = RunToEnd(kProgram, args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("@@@@ hi") != std::string::npos, c.exitCode == 0);  // refused before the session
  }
  std::ifstream in(existing, std::ios::binary);
  const std::string replaced((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(replaced.find("\"match\": \"?echo hi\""), std::string::npos) << replaced;
}

TEST_F(VornatermDevice, CheckDeviceTellsGoodFromBadWithoutACard) {
  SetEnvironmentVariableA("DRVXSIM_CARDS", "");  // no card at all
  const std::string good =
      File("good.json", R"({"format": "vorna-device/1", "rules": [{"match": "?x", "reply": "@@@@ X"}]})");
  RunResult r = RunToEnd(kProgram, {"--check-device", good});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, good + ": a good device file: 1 rule(s), 0 state value(s), 0 timed line(s)\r\n");

  const std::string bad = File("bad.json", R"({"format": "vorna-device/1", "rules": [{"regex": "?x"}]})");
  r = RunToEnd(kProgram, {"--check-device", bad});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("vornaterm: " + bad + ": rules[0] (\"?x\"): bad regular expression: "), 0u) << r.err;
}

TEST_F(VornatermDevice, BadDeviceFileStopsTheOpenWithItsReason) {
  const std::string bad = File("unknown-key.json", R"({"format": "vorna-device/1", "rule": []})");
  SetEnvironmentVariableA("DRVXSIM_DEVICE", bad.c_str());
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "?ver"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("DRVX40 simulator: card " + std::string(kCard) + ": device file refused: " + bad +
                       ": the file: unknown key \"rule\""),
            std::string::npos)
      << r.err;
  // vornaterm's own line: the interface's text, then the file's reason in
  // place of a hint about the machine.
  const std::vector<std::string> lines = SplitLines(r.err);
  ASSERT_FALSE(lines.empty());
  const std::string& own = lines.back();
  EXPECT_EQ(own.find("vornaterm: card " + std::string(kCard) + ": Unable to connect to PITA-2!! -- "), 0u) << own;
  EXPECT_NE(own.find("device file: " + bad + ": the file: unknown key \"rule\""), std::string::npos) << own;
  EXPECT_EQ(own.find("restart"), std::string::npos) << own;
}

}  // namespace
