// A card opened on the simulated toolkit with its host accesses traced: the
// record shown as short texts, and a fixture that opens the card in polling
// or interrupt mode, halts its firmware (the test then plays the card
// through its view of the cells) and starts the trace once the reader
// thread has gone idle, so that each test sees only what it causes.
//
// Texts: "R64=FF" a read of DPRAM cell 64 that found 0xFF, "W33=3F" a write
// that left 0x3F; "r2=00" / "w0=02" the same for bridge registers; "R@41=.."
// an access at byte offset 41, between two cells; "/4" after an access of
// more than one byte. Used on the test's main thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CardProbe.h"
#include "SimFixture.h"

namespace traced {

inline std::string Cell(char how, int index, int value) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%d=%02X", how, index, value & 0xFF);
  return text;
}
inline std::string R(int cell, int value) { return Cell('R', cell, value); }
inline std::string W(int cell, int value) { return Cell('W', cell, value); }
inline std::string RegR(int reg, int value) { return Cell('r', reg, value); }
inline std::string RegW(int reg, int value) { return Cell('w', reg, value); }

inline std::string Describe(const DrvXSimAccess& a) {
  const bool regs = a.window == DRVXSIM_WINDOW_REGS;
  const char how = regs ? (a.write ? 'w' : 'r') : (a.write ? 'W' : 'R');
  char text[40];
  if (!regs && a.index < 0) {
    std::snprintf(text, sizeof text, "%c@%d=%02X", how, a.offset, a.value);
  } else {
    std::snprintf(text, sizeof text, "%c%d=%02X", how, a.index, a.value);
  }
  std::string s = text;
  if (a.size != 1) s += "/" + std::to_string(a.size);
  return s;
}

struct Access {
  std::string text;
  unsigned long thread;
};

inline std::vector<Access> Record(int card) {
  std::vector<Access> all;
  DrvXSimAccess a;
  for (int i = 0; DrvXSim_GetAccess(card, i, &a) == 1; ++i) all.push_back({Describe(a), a.threadId});
  return all;
}

inline std::vector<std::string> Texts(const std::vector<Access>& record) {
  std::vector<std::string> texts;
  for (const Access& a : record) texts.push_back(a.text);
  return texts;
}

// The record without the repeated `poll` at its start and end: the polls
// before and after an event whose number depends on timing.
inline std::vector<std::string> TrimPolls(std::vector<std::string> texts, const std::string& poll) {
  while (!texts.empty() && texts.front() == poll) texts.erase(texts.begin());
  while (!texts.empty() && texts.back() == poll) texts.pop_back();
  return texts;
}

enum class Mode { Polling, Interrupt };

inline std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::Polling ? "Polling" : "Interrupt";
}

class TracedCard : public SimFixture {
protected:
  static constexpr int kCard = 31;  // this program's card (see SimFixture.h)

  void OpenCard(Mode mode) {
    card = OpenSimCard(kCard, mode == Mode::Interrupt);
    ASSERT_EQ(card->FIrqMode, mode == Mode::Interrupt);
    // Let the reader release the greeting's line (in interrupt mode once its
    // interrupt has been taken), then halt the card.
    card->FReaders->Increment();
    card->FDemandEvent->SetEvent();
    EXPECT_TRUE(Eventually([] { return DrvXSim_ReadCell(kCard, dpram::DPR_ANS_SEM) == 0; }));
    card->FReaders->Decrement();
    DrvXSim_SetFirmwareHalted(kCard, 1);
    StartTrace();
  }

  void StartTrace() {
    ASSERT_EQ(DrvXSim_SetAccessTrace(kCard, 1), 1);
    AwaitReaderIdle();
  }

  // Clears the record once the reader thread has ended its last pass: no
  // access for several of its pauses.
  static void AwaitReaderIdle() {
    for (int turn = 0; turn < 100; ++turn) {
      DrvXSim_ClearAccesses(kCard);
      if (!Eventually([] { return DrvXSim_AccessCount(kCard) > 0; }, 50)) return;
    }
    FAIL() << "the reader thread never went idle";
  }

  void TearDown() override {
    DrvXSim_SetAccessTrace(kCard, 0);
    card.reset();
  }

  // The card's side: a line in the answer mailbox, its semaphore set last.
  static void PlaceLine(const std::string& bytes, int semaphore = 0xFF) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      DrvXSim_WriteCell(kCard, dpram::DPR_ANS_TEXT + static_cast<int>(i), static_cast<unsigned char>(bytes[i]));
    DrvXSim_WriteCell(kCard, dpram::DPR_ANS_SEM, semaphore);
  }

  std::string ReadLine(std::int32_t timeout) { return card->ReadLineWithin(timeout); }

  std::unique_ptr<CardProbe> card;
};

// The fixture with the card already open in `mode`.
template <Mode mode>
class OpenTracedCard : public TracedCard {
protected:
  void SetUp() override {
    TracedCard::SetUp();
    if (HasFatalFailure()) return;
    OpenCard(mode);
  }
};

}  // namespace traced
