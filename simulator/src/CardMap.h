// The emulated Vorna-PCI card's memory map, seen from the card's side: every
// DPRAM cell and bridge register the firmware model reads or writes, with
// what the card does there. Constants only; no state, no threads.
//
// DPRAM cell i is the byte at offset 4 * i of the DPRAM window; the bytes
// between cells are not used by the card. Words take two cells, low first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drvxsim {

constexpr std::size_t kCellStride = 4;
constexpr int kCellCount = 4096;                               // cells in the window
constexpr std::size_t kDpramWindowSize = kCellCount * kCellStride;  // 16 KiB, 4 pages
constexpr std::size_t kRegsWindowSize = 256;                   // byte registers 0..255

// Digital I/O. The card writes the inputs word; the host writes the outputs.
constexpr int kCellDigIn = 0;    // 0-1: inputs word, written by the card each cycle
constexpr int kCellDigOut = 2;   // 2-3: outputs word, read by the card (loop-back source)

// Data block, handed over through its semaphore: the card fills cells 5-18 and
// sets 0xFF; the host reads and writes 0; the card refills only after it reads 0.
constexpr int kCellDataSem = 4;
constexpr int kCellChannels = 5;   // 5-12: four channel words
constexpr int kChannelCount = 4;
constexpr int kCellStatus = 13;    // 13-18: three status words
constexpr int kStatusCount = 3;

// Command mailbox: the host writes text from 33 (0-terminated), 0 to the
// semaphore and 0xFF to the doorbell; the card takes the text, clears the
// doorbell and sets the semaphore back to 0xFF (free).
constexpr int kCellCmdSem = 32;
constexpr int kCellCmdText = 33;
constexpr int kCmdTextCells = 31;  // 33..63: 30 characters and the 0 byte
constexpr int kCellDoorbell = 255;

// Answer mailbox: the card writes a line from 65 (at most 33 cells, ended by
// a carriage return) and sets the semaphore to 0xFF; only while it reads 0
// (the host has freed it) does the card post the next line.
constexpr int kCellAnsSem = 64;
constexpr int kCellAnsText = 65;
constexpr int kAnsTextCells = 33;  // 65..97

constexpr int kCellIrqSupport = 220;  // 0xFF: the card offers interrupt service
constexpr int kCellIrqAck = 254;      // card sets it non-zero when it raises; host clears it

// Counter block, its own semaphore with the same hand-over as the data block:
// three 24-bit counters, each a word (low, high) and a third byte.
constexpr int kCellCounterSem = 3072;
constexpr int kCellCounters = 3073;  // 3073-3081
constexpr int kCounterCount = 3;

constexpr std::uint8_t kSemSet = 0xFF;
constexpr std::uint8_t kSemFree = 0x00;

// Bridge registers. The interrupt is armed while register 0 and register 2
// both read 2 (the host writes 2 to each to re-arm). Raising it sets register
// 2 to 0 (= pending); the card raises no further one until the host re-arms.
constexpr int kRegIrqControl = 0;
constexpr int kRegIrqStatus = 2;
constexpr std::uint8_t kRegArmed = 2;
constexpr std::uint8_t kRegPending = 0;

constexpr char kLineEnd = '\r';

}  // namespace drvxsim
