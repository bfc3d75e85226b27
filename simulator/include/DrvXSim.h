/* DrvXSim.h - control API of the simulated driver toolkit DRVX40.DLL.
 *
 * The simulator DLL offers the toolkit's 22 entry points (types in
 * driverx/DrvXApi.h) and emulates the Vorna-PCI card behind them. This header
 * is the part a real toolkit lacks: the hooks that let tests and demos shape
 * the simulated machine and card, look at the card's windows and read back
 * what the host did.
 *
 * Calling convention: every function here is a C function (extern "C"),
 * __cdecl, exported under its plain name, so it links from any compiler.
 * Link against the DLL's import library (CMake target drvx40_sim).
 *
 * Card numbers: a card is named by its number (the n of "VornaPCIn"), 0 to
 * 65535. Settings may be given for any number; only the cards the machine
 * holds (DrvXSim_SetCards, default card 0) can be started and connected.
 * Card settings last until changed or until DrvXSim_Reset.
 *
 * Concurrency: every function may be called from any thread at any time,
 * also while the host is using the card and from inside the interrupt
 * callback, except DrvXSim_Reset (see there). Results that return pointers
 * stay valid until the DLL is unloaded. Texts are copied; the caller keeps
 * ownership of what it passes.
 *
 * Time: all times are microseconds on the performance counter
 * (QueryPerformanceCounter scaled by QueryPerformanceFrequency), the same
 * clock DrvXSim_NowMicros reads and the host can read itself.
 */
#ifndef DRVXSIM_H
#define DRVXSIM_H

#ifdef DRVXSIM_BUILDING_DLL
#define DRVXSIM_API __declspec(dllexport)
#else
#define DRVXSIM_API __declspec(dllimport)
#endif
#define DRVXSIM_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Windows --------------------------------------------------------- */

/* Size of the DPRAM window in bytes: cell i at byte 4*i, cells 0..4095
 * (the mailboxes and the data block at 0..255, the counter block at
 * 3072..3081). Page aligned. */
#define DRVXSIM_DPRAM_WINDOW_SIZE 16384
#define DRVXSIM_DPRAM_CELL_STRIDE 4
#define DRVXSIM_DPRAM_CELL_COUNT 4096
/* The host's DPRAM window (what HwGetMemoryRangePointer gives for range 1
 * and HwGetResources reports as its length) covers the first `bytes`
 * bytes, 1..DRVXSIM_DPRAM_WINDOW_SIZE, of the card's memory instead of all
 * of it; whole pages are mapped, nothing beyond them. The card keeps its
 * whole memory (DrvXSim_DpramWindow). Default: the environment's
 * DRVXSIM_DPRAM_BYTES, else the whole window; DrvXSim_Reset puts it back.
 * Returns 1, or 0 (nothing changed) while a device is connected to the
 * card or for a length out of range. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_SetDpramLength(int card, int bytes);

/* Size of the bridge register window in bytes: byte registers 0..255. */
#define DRVXSIM_REGS_WINDOW_SIZE 256

/* ---- Whole machine --------------------------------------------------- */

/* Puts the simulator back to its start: settings read again from the
 * environment, call record, failures, started devices, card settings and
 * card memory to power-on. Refused (returns 0, changes nothing) while a
 * device is connected; 1 when done. The state file is left alone. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_Reset(void);

/* The cards the machine holds, as a list of decimal numbers separated by
 * commas ("0,1"); an empty text holds no card. Returns 1, or 0 for a list
 * that does not parse (nothing changed). */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_SetCards(const char* cardList);

/* Writes the driver's "configured" flag to the state file (as a successful
 * HwConfigureDriver would, or clears it). Returns 1 on success. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_SetDriverConfigured(int configured);

/* Full path of the state file in use (DRVXSIM_STATE, else DRVX40.sim.ini
 * beside the DLL); returns its length, copies at most size-1 characters. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_StateFilePath(char* buffer, int size);

/* Full path of the simulator's log (DRVXSIM_LOG, else the state file's path
 * with ".log" for its extension): device files refused at connect, and the
 * commands a device file with "logUnmatched" did not know. Same result rules
 * as DrvXSim_StateFilePath. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_LogPath(char* buffer, int size);

/* ---- Device files -------------------------------------------------------- */

/* The firmware a card runs: the built-in one, or a device file (JSON; the
 * reference is in the simulator's README). DRVXSIM_DEVICE_<n> names card n's
 * file, DRVXSIM_DEVICE every other card's; this call overrides both until
 * DrvXSim_Reset. Null or "" chooses the built-in firmware. The file is read
 * at each HwConnectDevice; a file that does not pass every check makes the
 * connect fail (returns 0), its reason on standard error, in the log and in
 * DrvXSim_DeviceError, and nothing of it is used. Returns 1, or 0 for an
 * invalid card number. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_SetDeviceFile(int card, const char* path);
/* Why the card's last connect refused its device file, one line naming the
 * file, the place (line and column, or the rule) and what is wrong; or why
 * the firmware of the connection failed since ("card N: the firmware
 * failed: ..."); empty after a good connect. Returns the length (-1 for an invalid card number),
 * copies at most size-1 characters and a 0 byte. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_DeviceError(int card, char* buffer, int size);
/* Checks a device file without a card: 1 when it would be used, with a one
 * line summary in message; 0 with the error line. Copies at most size-1
 * characters and a 0 byte. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_CheckDeviceFile(const char* path, char* message, int size);

/* ---- Call record and failures on request ----------------------------- */

/* Every toolkit call is recorded as one line, in call order, e.g.
 *   HwMapMemoryRange(1,1,-1,0)   HwStartDevice("VornaPCI0")
 *   HwNewDevice(ptr)             HwConfigureDevice("VornaPCI",ptr)
 * Numbers in decimal (signed), texts in double quotes, pointers as "ptr"
 * or "null". A call that failed on request is recorded like any other.
 * The record keeps the last DRVXSIM_CALL_RECORD_MAX lines: older ones are
 * dropped as new ones come. */
#define DRVXSIM_CALL_RECORD_MAX 65536
DRVXSIM_API int DRVXSIM_CALL DrvXSim_CallCount(void);
/* Line `index` (0 = oldest kept): returns its length, or -1 when there is no
 * such line; copies at most size-1 characters and a 0 byte. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_GetCall(int index, char* buffer, int size);
/* All lines, each followed by '\n'; same result rules as DrvXSim_GetCall
 * (returns the full length, 0 when empty). */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_GetCalls(char* buffer, int size);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_ClearCalls(void);

/* The raw bytes of the record handed to the last HwConfigureDevice call of
 * this process (also a failed one): copies 104 bytes into buffer and
 * returns 1, or returns 0 when no record was given. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_LastConfigRecord(void* buffer104);

/* Makes the named entry point fail (fail != 0) or work again (0). A failing
 * call returns 0 or null and does nothing else. Returns 0 for a name that
 * is not one of the toolkit's entry points. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_SetFailure(const char* entryPoint, int fail);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_ClearFailures(void);

/* ---- Card behaviour --------------------------------------------------- */

/* Interrupt service offered (default 1): DPRAM cell 220 reads 0xFF, and
 * HwConnectDeviceInterrupt succeeds; 0: cell 220 reads 0. */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetIrqOffered(int card, int offered);
/* HwEnableIsr for this card fails (returns 0). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetIsrEnableFails(int card, int fails);
/* Firmware halted: the card's firmware touches no cell at all, so a test
 * can script the exchange itself through DrvXSim_DpramWindow. A halt has
 * taken effect when the call returns (a pass under way has ended). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetFirmwareHalted(int card, int halted);
/* Silent card: takes commands (frees the command mailbox) and never replies. */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetSilent(int card, int silent);
/* Slow card: each reply line is posted no sooner than this many
 * milliseconds after its command was taken (default 0). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetReplyDelay(int card, int milliseconds);
/* The card never takes a command: DPR_CMD_SEM stays at 0 once written. Like
 * a halt, it has taken effect when the call returns (a pass under way, which
 * may still take a command, has ended). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetCommandMailboxStuck(int card, int stuck);
/* The line the card answers "?ver" with, without the carriage return (the
 * card adds it); at most 32 characters. Null restores the default: the
 * device's identity ("V1.00 Vorna-PCI simulator" for the built-in one). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetVersionLine(int card, const char* text);
/* The most lines a card's outbox holds (replies, timers and lines queued
 * here together); a line beyond is dropped, and the simulator's log says so. */
#define DRVXSIM_OUTBOX_LINES_MAX 4096
/* The largest device file the simulator reads, in bytes. */
#define DRVXSIM_DEVICE_FILE_MAX_BYTES 1048576
/* Queues an unsolicited line: the bytes exactly as given (any values; no
 * carriage return is added), posted when the answer mailbox is free.
 * Returns 1, or 0 when length is not 1..33 or when the card's outbox holds
 * DRVXSIM_OUTBOX_LINES_MAX lines already. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_PostLine(int card, const void* bytes, int length);
/* Lines queued by the card (replies and unsolicited) not yet posted. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_PendingLines(int card);
/* In interrupt mode, the card raises its interrupt this many microseconds
 * after it posted a line (default 0: at once). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetInterruptDelay(int card, int microseconds);
/* Requests one interrupt without a line; raised as soon as the interrupt
 * is enabled and armed. */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_RaiseInterrupt(int card);
/* An interrupt flood: `count` callbacks back to back, without waiting for
 * the host to re-arm (a misbehaving card); only while interrupt service is
 * enabled. */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_InterruptFlood(int card, int count);
/* Callbacks made for the card so far (since power-on or DrvXSim_Reset). */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_InterruptCount(int card);
/* 1 while the card's firmware thread runs (a device is connected to it). */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_FirmwareRunning(int card);

/* ---- Direct view of the card's windows --------------------------------- */

/* The card's side of its windows (not the host's mapped view, but the same
 * memory): DPRAM cell i at byte 4*i, bridge registers at 1-byte stride.
 * Valid from the first use of the card number until the DLL is unloaded,
 * whether or not a device is connected. */
DRVXSIM_API volatile unsigned char* DRVXSIM_CALL DrvXSim_DpramWindow(int card);
DRVXSIM_API volatile unsigned char* DRVXSIM_CALL DrvXSim_RegsWindow(int card);
/* One cell (0..4095); reading an invalid cell gives -1, writing one is
 * ignored. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_ReadCell(int card, int cell);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_WriteCell(int card, int cell, int value);

/* ---- Mailbox traffic record -------------------------------------------- */

#define DRVXSIM_TRAFFIC_COMMAND_TAKEN 1  /* card took a command: its text */
#define DRVXSIM_TRAFFIC_LINE_POSTED 2    /* card posted a line: its bytes */
#define DRVXSIM_TRAFFIC_INTERRUPT 3      /* card raised its interrupt: no text */
#define DRVXSIM_TRAFFIC_TEXT_MAX 40

typedef struct DrvXSimTraffic {
  int kind;                 /* DRVXSIM_TRAFFIC_* */
  long long timeMicros;     /* when, on the DrvXSim_NowMicros clock */
  int length;               /* bytes in text */
  unsigned char text[DRVXSIM_TRAFFIC_TEXT_MAX];
} DrvXSimTraffic;

/* Each card's record keeps its last DRVXSIM_TRAFFIC_RECORD_MAX entries:
 * older ones are dropped as new ones come. */
#define DRVXSIM_TRAFFIC_RECORD_MAX 65536
DRVXSIM_API int DRVXSIM_CALL DrvXSim_TrafficCount(int card);
/* Entry `index` (0 = oldest kept) into *entry; returns 1, or 0 if no such entry. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_GetTraffic(int card, int index, DrvXSimTraffic* entry);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_ClearTraffic(int card);
DRVXSIM_API long long DRVXSIM_CALL DrvXSim_NowMicros(void);

/* ---- Host access trace --------------------------------------------------- */

/* While the trace is on for a card, every access the host makes through the
 * host views of its windows (the pointers HwGetMemoryRangePointer gives) is
 * recorded, in order: window, offset, read or write, the byte, the thread.
 * The card's side (firmware, DrvXSim_DpramWindow, DrvXSim_ReadCell) is not
 * traced and is not slowed down.
 *
 * How: the host views are made inaccessible; each access faults, is noted
 * by an exception handler the simulator adds first in the process's chain,
 * runs as a single step and is completed at its trap (some tens of
 * microseconds an access). The handler takes only faults inside traced
 * views; any other fault goes on to the program's own handlers.
 *
 * Threads: accesses of several host threads are recorded one at a time,
 * each whole. But while one access is being stepped, an access by another
 * thread to the same 4 KiB page does not fault and is missed: trace phases
 * in which one host thread touches the windows (a reader thread that has
 * nothing to do, or a caller while the reader is idle).
 *
 * The trace ends by itself (the views are readable and writable again) when
 * either window is unmapped, when the device is disconnected or deleted,
 * and at DrvXSim_Reset; the record stays until cleared or DrvXSim_Reset. It
 * holds the first 262144 accesses since the last clear; the number of later
 * ones not kept is DrvXSim_AccessesDropped. */

#define DRVXSIM_WINDOW_REGS 0   /* bridge registers, range 0 */
#define DRVXSIM_WINDOW_DPRAM 1  /* DPRAM, range 1 */

typedef struct DrvXSimAccess {
  int window;      /* DRVXSIM_WINDOW_* */
  int index;       /* DPRAM: the cell (offset / 4), or -1 when the access
                      starts between two cells; registers: the offset */
  int offset;      /* byte offset in the window */
  int size;        /* bytes the instruction moves: 1, 2 or 4; 0 when not
                      known (an instruction the simulator does not decode) */
  int write;       /* 1 for a write, 0 for a read */
  int value;       /* the byte at offset: for a read the value found, for a
                      write the value left by it */
  unsigned long threadId;  /* the host thread (GetCurrentThreadId) */
  long long timeMicros;    /* when, on the DrvXSim_NowMicros clock */
} DrvXSimAccess;

/* Switches the trace on (on != 0) or off; also before any device is
 * connected, so that a whole Open can be traced. Returns 1, or 0 for an
 * invalid card number. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_SetAccessTrace(int card, int on);
DRVXSIM_API int DRVXSIM_CALL DrvXSim_AccessCount(int card);
/* Entry `index` (0 = oldest) into *entry; returns 1, or 0 if no such entry. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_GetAccess(int card, int index, DrvXSimAccess* entry);
DRVXSIM_API int DRVXSIM_CALL DrvXSim_AccessesDropped(int card);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_ClearAccesses(int card);

/* ---- Digital I/O, data block, counter block ---------------------------- */

/* Fixes the digital inputs word (cells 0-1) at `value`. */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetDigitalInputs(int card, int value);
/* The inputs follow the outputs word (cells 2-3), the default. */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetDigitalLoopback(int card);
/* The outputs word as the host left it in cells 2-3. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_GetDigitalOutputs(int card);

/* Values the firmware copies into the data block at its next refresh:
 * channel 0..3 (cells 5-12), status word 0..2 (cells 13-18). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetChannel(int card, int channel, int value);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetStatusWord(int card, int index, int value);
/* Counter 0..2 (24 bits) for the counter block (cells 3073-3081). */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetCounter(int card, int index, int value);

#define DRVXSIM_BLOCK_LIVE 0     /* refreshed and handed over (default) */
#define DRVXSIM_BLOCK_FROZEN 1   /* handed over, values no longer refreshed */
#define DRVXSIM_BLOCK_TIMEOUT 2  /* semaphore cleared and never set again */
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetDataBlockMode(int card, int mode);
DRVXSIM_API void DRVXSIM_CALL DrvXSim_SetCounterBlockMode(int card, int mode);
/* Number of times the firmware has filled the block and set its semaphore. */
DRVXSIM_API int DRVXSIM_CALL DrvXSim_DataBlockRefreshes(int card);
DRVXSIM_API int DRVXSIM_CALL DrvXSim_CounterBlockRefreshes(int card);

#ifdef __cplusplus
}
#endif

#endif /* DRVXSIM_H */
