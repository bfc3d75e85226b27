// Record and replay: an exchange with the built-in firmware recorded through
// the interface's trace, written as a device file, replayed by the simulated
// card: the same host steps get the same lines in the same order, the
// recorded delays are kept, and a command that was not recorded is answered
// "---- not recorded" and named in the simulator's log.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "Recorder.h"
#include "iface/SimFixture.h"

namespace {

constexpr int kCard = 61;  // this program's card (see SimFixture.h)

std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "vorna-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordReplay : public SimFixture {
protected:
  void TearDown() override { DeleteFileA(recording_.c_str()); }

  // The host steps: commands, their answers and the lines sent unasked, as
  // the host program receives them.
  static std::vector<std::string> HostSteps(CardProbe& card) {
    std::vector<std::string> lines;
    auto ask = [&](const std::string& command) {
      card.WriteLine(command + "\r");
      std::string answer;
      card.ReadAnswer(answer);
      lines.push_back(answer);
    };
    ask("?echo h\xE9{i}");  // a byte above 0x7F and braces, kept as they are
    ask("!send 2");
    lines.push_back(card.ReadLineWithin(2000));
    lines.push_back(card.ReadLineWithin(2000));
    card.WriteDigitalOutputs(5);
    ask("?dout");
    card.WriteDigitalOutputs(6);
    ask("?dout");  // the same command again, another reply
    return lines;
  }

  std::string recording_ = TempPath("recording.json");
};

TEST_F(RecordReplay, ReplayGivesTheRecordedLinesInOrderAndReportsADivergence) {
  std::vector<std::string> recorded;
  vornaterm::Recorder recorder;
  {
    DrvXSim_SetReplyDelay(kCard, 60);
    UseCard(kCard);
    CardProbe card;
    card.OnTrace = [&recorder](TIFACE_GER*, std::int32_t direction, const std::string& text) {
      recorder.Note(direction, text);
    };
    ASSERT_NO_THROW(card.Open(0, kCard));
    ASSERT_NO_THROW(recorded = HostSteps(card));
  }
  EXPECT_EQ(recorded, (std::vector<std::string>{"@@@@ h\xE9{i}\r", "@@@@ SEND 2\r", "MSG 1 OF 2\r", "MSG 2 OF 2\r",
                                                "@@@@ DOUT 0005\r", "@@@@ DOUT 0006\r"}));
  std::string error;
  ASSERT_TRUE(recorder.Write(recording_, "recorded by the test", error)) << error;
  char message[1024];
  ASSERT_EQ(DrvXSim_CheckDeviceFile(recording_.c_str(), message, sizeof message), 1)
      << message << "\n" << ReadFile(recording_);

  // The replay: a card with no reply delay of its own, running the recording.
  DrvXSim_SetReplyDelay(kCard, 0);
  ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, recording_.c_str()), 1);
  CardProbe card;
  ASSERT_NO_THROW(card.Open(0, kCard)) << ReadFile(recording_);
  const DWORD before = GetTickCount();
  card.WriteLine("?echo h\xE9{i}\r");
  std::string first;
  ASSERT_NO_THROW(card.ReadAnswer(first));
  EXPECT_GE(GetTickCount() - before, 50u);  // the recorded delay (60 ms), less the tick's granularity
  std::vector<std::string> replayed{first};
  card.WriteLine("!send 2\r");
  std::string answer;
  ASSERT_NO_THROW(card.ReadAnswer(answer));
  replayed.push_back(answer);
  replayed.push_back(card.ReadLineWithin(2000));
  replayed.push_back(card.ReadLineWithin(2000));
  for (int i = 0; i < 2; ++i) {
    card.WriteLine("?dout\r");
    ASSERT_NO_THROW(card.ReadAnswer(answer));
    replayed.push_back(answer);
  }
  EXPECT_EQ(replayed, recorded);

  card.WriteLine("?state\r");  // never recorded
  ASSERT_NO_THROW(card.ReadAnswer(answer));
  EXPECT_EQ(answer, "---- not recorded\r");
  char logPath[MAX_PATH];
  DrvXSim_LogPath(logPath, sizeof logPath);
  const std::string divergence = ": command 7 \"?state\" matches no rule";
  EXPECT_NE(ReadFile(logPath).find("card " + std::to_string(kCard) + ": " + recording_ + divergence), std::string::npos)
      << ReadFile(logPath);
}

TEST(Recorder, SessionTooLargeForTheSimulatorIsNotWritten) {
  vornaterm::Recorder recorder;
  const std::string command(29, '\x01');  // six characters each in the file
  for (int i = 0; i < 10000; ++i) recorder.Note(1, command + "\r");
  const std::string path = TempPath("too-large.json");
  std::string error;
  EXPECT_FALSE(recorder.Write(path, "too large", error));
  EXPECT_NE(error.find("grew past 1048576 bytes, the largest device file the simulator reads"), std::string::npos)
      << error;
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(path.c_str());
}

TEST(DeviceText, EscapesWhatJsonAndTemplatesNeed) {
  EXPECT_EQ(vornaterm::DeviceText("a\"b\\c{d}", true), "\"a\\\"b\\\\c{{d}}\"");
  EXPECT_EQ(vornaterm::DeviceText("{x}", false), "\"{x}\"");
  EXPECT_EQ(vornaterm::DeviceText(std::string("\x01\r\x7F\x80\xFF", 5), true),
            "\"\\u0001\\r\\u007f\\u0080\\u00ff\"");
}

}  // namespace
