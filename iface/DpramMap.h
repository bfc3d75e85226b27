// The card's DPRAM cell map and the bridge registers the host uses: the
// layout of the protocol shared with the card's firmware. Constants only; no
// state, no threads.
//
// DPRAM cell i is the byte at offset 4 * i of the DPRAM window; the three
// bytes between two cells are never touched. A word occupies two cells, low
// byte in the lower cell. Bridge registers are bytes one apart.
#pragma once

#include <cstdint>

namespace dpram {

constexpr std::int32_t DPR_CELL_STRIDE = 4;  // bytes from one cell to the next
constexpr std::int32_t DPR_LAST_CELL = 255;  // cells 0..255 through ReadDpram/WriteDpram

constexpr std::int32_t DPR_DIGIN = 0;     // 0-1 digital inputs word
constexpr std::int32_t DPR_DIGOUT = 2;    // 2-3 digital outputs word
constexpr std::int32_t DPR_DATA_SEM = 4;  // data block semaphore: 0xFF filled by the card, 0 handed back
constexpr std::int32_t DPR_CHANNELS = 5;  // 5-12 four channel words
constexpr std::int32_t DPR_CHANNEL_COUNT = 4;
constexpr std::int32_t DPR_STATUS = 13;   // 13-18 three status words
constexpr std::int32_t DPR_CMD_SEM = 32;  // command mailbox: 0xFF free, 0 a command waits
constexpr std::int32_t DPR_CMD_TEXT = 33; // 33-63 command text, then a 0 byte
constexpr std::int32_t DPR_CMD_TEXT_MAX = 30;  // characters that fit before cell 64 with the 0 byte
constexpr std::int32_t DPR_ANS_SEM = 64;  // answer mailbox: 0xFF a line waits, 0 free for the card
constexpr std::int32_t DPR_ANS_TEXT = 65; // 65-97 answer line, ended by a carriage return
constexpr std::int32_t DPR_ANS_TEXT_MAX = 33;  // cells of the longest line, carriage return included
constexpr std::int32_t DPR_IRQ_SUPPORT = 220;  // 0xFF: the card offers interrupt service
constexpr std::int32_t DPR_IRQ_ACK = 254;      // read and cleared on each re-arm
constexpr std::int32_t DPR_DOORBELL = 255;     // 0xFF: a command waits

// The counter block, beyond the 256 cells of the mailboxes and the data block;
// reached only through the counter access.
constexpr std::int32_t DPR_COUNTER_SEM = 3072;  // 0xFF: the counters are valid
constexpr std::int32_t DPR_COUNTERS = 3073;     // 3073-3081 three 24-bit values: word, then high byte
constexpr std::int32_t DPR_COUNTER_LAST = 3081;

constexpr std::uint8_t DPR_SEM_SET = 0xFF;
constexpr std::uint8_t DPR_SEM_FREE = 0x00;

// Bridge registers.
constexpr std::uint8_t BRIDGE_REG_IRQ_CONTROL = 0;  // written 2 on re-arm
constexpr std::uint8_t BRIDGE_REG_IRQ_STATUS = 2;   // 0: the interrupt is to be served; written 2 to re-arm
constexpr std::uint8_t BRIDGE_IRQ_REARM = 2;

constexpr char LINE_END = '\r';

}  // namespace dpram
