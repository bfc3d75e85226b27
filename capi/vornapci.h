/* vornapci.h - the C interface of the Vorna-PCI card library (vornapci.dll).
 *
 * One header for any language and compiler on 32-bit Windows: C89, C99 and
 * C++; no C++ types, no structures passed by value, fixed-width integers,
 * caller-provided buffers.
 *
 * Linking. Link the import library (libvornapci.dll.a; CMake target
 * VornaPCI::vornapci) or load vornapci.dll at run time and resolve the
 * functions by their plain names (LoadLibrary + GetProcAddress): every
 * function is exported undecorated, e.g. "vpci_open". Define VPCI_STATIC
 * before including this header only when the sources are compiled into the
 * program itself.
 *
 * Calling convention. Every function and every callback uses the Windows DLL
 * convention, __stdcall (WINAPI), written VPCI_CALL below. Declare callbacks
 * with VPCI_CALL too: on 32-bit Windows a callback with another convention
 * corrupts the stack.
 *
 * Status codes. Functions that can fail return an int: VPCI_OK (0) or one of
 * the negative vpci_status codes, which are fixed and never renumbered.
 * Values come back through out-pointers, never as positive returns. After a
 * failure vpci_last_error() gives this thread's message for it, the card
 * library's own text where it has one.
 *
 * Text buffers. Lines come out through (buf, size, needed): size is the
 * buffer's length in bytes; on return *needed holds the line's length plus
 * the terminating 0. A line never longer than VPCI_MAX_LINE_LENGTH
 * characters fits VPCI_LINE_BUFFER_SIZE bytes. When the buffer is too small
 * (or buf is NULL, to ask for the size) the call returns
 * VPCI_ERROR_BUFFER_TOO_SMALL, writes a terminated prefix where size > 0, and
 * keeps the line: the next call of the same kind returns it.
 *
 * Time-outs. Milliseconds, per handle (vpci_set_timeout): 0 looks once and
 * does not wait, VPCI_TIMEOUT_FOREVER waits until the line comes, the wait is
 * aborted or the handle is closed.
 *
 * Threads. Every function may be called from any thread. Per handle:
 * - any number of threads may wait in vpci_read_line at once; each line
 *   goes to one of them;
 * - vpci_read_answer and vpci_query calls are served one at a time, and
 *   vpci_write_line calls one at a time: a second caller waits until the
 *   first has finished;
 * - the digital I/O, channel, status word and counter calls are served one
 *   at a time;
 * - a line counts as an answer only while vpci_read_answer or vpci_query
 *   waits for one; while another thread waits in vpci_read_line, a reply the
 *   card posts before the answer wait has begun may go to that thread;
 * - vpci_abort releases one thread waiting in a read (it is not remembered
 *   when nobody waits); vpci_close releases every one of them, waits until
 *   every call on the handle has returned and then frees the card.
 * Callbacks run on the thread of the call that fires them, with no lock of
 * the library held. Inside a callback, calls on the callback's own handle
 * are limited to vpci_abort, the time-out and poll interval functions and
 * the two callback setters; any other call on that handle returns
 * VPCI_ERROR_ARGUMENT. Calls on other handles are allowed. A callback must
 * not throw or jump out.
 *
 * The driver toolkit (DRVX40.DLL) is loaded on the first call that needs it,
 * from the program's own folder or the system folder, never from the current
 * folder. Nothing happens while the DLL is loaded or unloaded. Handles still
 * open at process exit are not closed; the system then frees the cards.
 */
#ifndef VORNAPCI_H
#define VORNAPCI_H

#include <stdint.h>

/* ---- Version -------------------------------------------------------- */

#define VPCI_VERSION_MAJOR 1
#define VPCI_VERSION_MINOR 1
#define VPCI_VERSION_PATCH 0
/* The version as one number: major << 16 | minor << 8 | patch. */
#define VPCI_VERSION ((VPCI_VERSION_MAJOR << 16) | (VPCI_VERSION_MINOR << 8) | VPCI_VERSION_PATCH)
#define VPCI_VERSION_STRING "1.1.0"

/* ---- Linkage and calling convention (stated once) ------------------- */

#define VPCI_CALL __stdcall
#if defined(VPCI_STATIC) || defined(VPCI_BUILDING_DLL)
/* Building the DLL: its exports come from vornapci.def, under plain names. */
#define VPCI_API
#else
#define VPCI_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types and constants --------------------------------------------- */

/* An open card. Opaque: a number from the library's handle table, never a
 * pointer. A closed, stale or made-up handle is refused with
 * VPCI_ERROR_HANDLE. VPCI_INVALID_HANDLE is never returned by vpci_open. */
typedef uint32_t vpci_handle;
#define VPCI_INVALID_HANDLE ((vpci_handle)0)

/* Status codes. */
enum vpci_status {
  VPCI_OK = 0,
  VPCI_ERROR_ARGUMENT = -1,         /* a bad argument, or a call the handle's state refuses */
  VPCI_ERROR_HANDLE = -2,           /* an invalid, closed or stale handle */
  VPCI_ERROR_BUFFER_TOO_SMALL = -3, /* *needed tells the size; the line is kept */
  VPCI_ERROR_TIMEOUT = -4,          /* nothing came within the time-out */
  VPCI_ERROR_ABORTED = -5,          /* the wait was aborted, or the handle closed */
  VPCI_ERROR_INIT = -6,             /* setting up the driver or opening the card failed */
  VPCI_ERROR_READ = -7,             /* reading the card's memory failed */
  VPCI_ERROR_WRITE = -8,            /* writing the card's memory failed */
  VPCI_ERROR_NO_TOOLKIT = -9,       /* DRVX40.DLL was not found */
  VPCI_ERROR_INTERNAL = -10,        /* a fault inside the library (e.g. out of memory) */
  VPCI_ERROR_ALREADY_OPEN = -11     /* since 1.1: the card is open in this process already */
};

/* Time-out that never ends (vpci_set_timeout). */
#define VPCI_TIMEOUT_FOREVER 0xFFFFFFFFu
/* Longest finite time-out, in milliseconds (about 24.8 days). */
#define VPCI_TIMEOUT_MAX 0x7FFFFFFFu
/* Shortest and longest poll interval, in milliseconds
 * (vpci_set_poll_interval). Since 1.1 the shortest is 1. */
#define VPCI_POLL_INTERVAL_MIN 1u
#define VPCI_POLL_INTERVAL_MAX 1000u
/* Highest card number. */
#define VPCI_CARD_MAX 65535u
/* Longest command text, line end included, that the card's mailbox holds. */
#define VPCI_MAX_COMMAND_LENGTH 30u
/* Longest line the card sends, its carriage return included. */
#define VPCI_MAX_LINE_LENGTH 33u
/* A buffer that holds any line and its terminating 0. */
#define VPCI_LINE_BUFFER_SIZE 34u
/* Number of analogue channels (vpci_read_channel: 0 to 3). */
#define VPCI_CHANNEL_COUNT 4u
/* Trace directions. */
#define VPCI_FROM_CARD 0
#define VPCI_TO_CARD 1

/* Trace callback: one call per text or value that passes the interface.
 * direction is VPCI_FROM_CARD or VPCI_TO_CARD; text is 0-terminated and
 * length bytes long (a line from the card may hold 0 bytes); both are valid
 * only during the call. user is the pointer given with the callback. Runs on
 * the thread of the call that traces. */
typedef void(VPCI_CALL* vpci_trace_callback)(int32_t direction, const char* text, uint32_t length, void* user);

/* Wake callback: called when the wake handle becomes signalled while an
 * answer is awaited (see vpci_set_wake_handle). Runs on the thread waiting in
 * vpci_read_answer or vpci_query; its time counts against the time-out. */
typedef void(VPCI_CALL* vpci_wake_callback)(void* user);

/* ---- Library --------------------------------------------------------- */

/* The library's version as VPCI_VERSION packs it.
 * Any thread. Since 1.0. */
VPCI_API uint32_t VPCI_CALL vpci_version(void);

/* The library's version as text, e.g. "1.0.0"; static, never NULL.
 * Any thread. Since 1.0. */
VPCI_API const char* VPCI_CALL vpci_version_string(void);

/* The name of a status code, e.g. "VPCI_ERROR_TIMEOUT", or
 * "VPCI_ERROR_UNKNOWN" for a value that is none; static, never NULL.
 * Any thread. Since 1.0. */
VPCI_API const char* VPCI_CALL vpci_status_name(int status);

/* A short static description of a status code, e.g. "time-out"; never NULL.
 * Any thread. Since 1.0. */
VPCI_API const char* VPCI_CALL vpci_status_text(int status);

/* The message of this thread's last failed call: the card library's own text
 * (e.g. "Failed to create mutex for Vorna-PCI !! (used by other
 * application)") or one that says which argument was wrong. "" after a call
 * that succeeded. Owned by the library, never NULL; valid until this
 * thread's next call into the library. Since 1.0. */
VPCI_API const char* VPCI_CALL vpci_last_error(void);

/* ---- Driver set-up --------------------------------------------------- */

/* Installs the toolkit's driver and registers the card's device class, as
 * the set-up program does (it needs the rights to do so).
 * Returns VPCI_OK, VPCI_ERROR_INIT ("DriverX installation failed!!",
 * "DriverX is not configured!!", "VornaPCI Device configuration failed!!"),
 * VPCI_ERROR_NO_TOOLKIT. Any thread. Since 1.0. */
VPCI_API int VPCI_CALL vpci_install_driver(void);

/* Checks that the toolkit's driver is configured (vpci_open checks it too).
 * Returns VPCI_OK, VPCI_ERROR_INIT ("DriverX is not configured!!"),
 * VPCI_ERROR_NO_TOOLKIT. Any thread. Since 1.0. */
VPCI_API int VPCI_CALL vpci_check_driver(void);

/* ---- Opening and closing --------------------------------------------- */

/* Opens card number `card` (0 to VPCI_CARD_MAX): claims it for this process,
 * checks the driver, maps the card, chooses interrupt or polling service and
 * greets the card (it must answer its version query within 500 ms).
 * card: in. handle: out, must not be NULL; VPCI_INVALID_HANDLE on failure.
 * The handle starts with a time-out of 500 ms and a poll interval of 10 ms.
 * Returns VPCI_OK, VPCI_ERROR_ARGUMENT, VPCI_ERROR_NO_TOOLKIT,
 * VPCI_ERROR_INIT (e.g. "Failed to create mutex for Vorna-PCI !! (used by
 * other application)" when another program has the card, "Vorna-PCI does not
 * respond!!"), VPCI_ERROR_READ, VPCI_ERROR_WRITE. A card can be open once
 * per process. Any thread. Since 1.0. */
VPCI_API int VPCI_CALL vpci_open(uint32_t card, vpci_handle* handle);

/* Closes a handle from any thread: refuses new calls on it, releases every
 * thread waiting in a read on it (they return VPCI_ERROR_ABORTED), waits
 * until every call on it has returned, then frees the card. No callback of
 * the handle runs after it returns.
 * Returns VPCI_OK (also for VPCI_INVALID_HANDLE, which is ignored),
 * VPCI_ERROR_HANDLE for a handle that is not open (closing twice is
 * harmless), VPCI_ERROR_ARGUMENT when called from a callback of the same
 * handle. Since 1.0. */
VPCI_API int VPCI_CALL vpci_close(vpci_handle handle);

/* ---- Lines ------------------------------------------------------------ */

/* Sends one command line. text: in, 0-terminated, at most
 * VPCI_MAX_COMMAND_LENGTH characters, sent as given: end it with the
 * carriage return the card expects ("?ver\r"). Waits at most 500 ms for the
 * card to take the previous command, then sends all the same.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT (NULL or too long),
 * VPCI_ERROR_READ, VPCI_ERROR_WRITE. Traces the text (VPCI_TO_CARD).
 * Since 1.0. */
VPCI_API int VPCI_CALL vpci_write_line(vpci_handle handle, const char* text);

/* Reads the next line the card sent that is not an awaited answer (replies
 * that are not shaped like answers, e.g. the version line, and lines the
 * card sends unasked), oldest first, waiting up to the handle's time-out.
 * buf, size, needed: the line out, as described at the top; buf may be NULL
 * to ask for the size, needed may be NULL when buf is not.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT,
 * VPCI_ERROR_BUFFER_TOO_SMALL, VPCI_ERROR_TIMEOUT ("Timeout read RS232 !"),
 * VPCI_ERROR_ABORTED. Traces the line (VPCI_FROM_CARD). Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_line(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed);

/* Waits up to the handle's time-out for the card's next answer line (more
 * than four characters, the first four each one of - @ C F J S T).
 * Arguments and returns as vpci_read_line. Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_answer(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed);

/* Sends a command and waits for its answer: vpci_write_line then
 * vpci_read_answer in one call. An answer that does not fit the buffer is
 * kept for the next vpci_read_answer.
 * Returns the codes of both. Since 1.0. */
VPCI_API int VPCI_CALL vpci_query(vpci_handle handle, const char* command, char* buf, uint32_t size,
                                  uint32_t* needed);

/* vpci_read_line, vpci_read_answer and vpci_query with a time-out of the
 * call's own instead of the handle's: timeout in milliseconds, 0 looks once
 * and does not wait, VPCI_TIMEOUT_FOREVER waits until the line comes, the
 * wait is aborted or the handle is closed; above VPCI_TIMEOUT_MAX otherwise
 * it is refused with VPCI_ERROR_ARGUMENT. The handle's time-out is neither
 * read nor changed, so calls with different limits may overlap.
 * Arguments and returns otherwise as the functions they stand beside.
 * Since 1.1. */
VPCI_API int VPCI_CALL vpci_read_line_timeout(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed,
                                              uint32_t timeout);
VPCI_API int VPCI_CALL vpci_read_answer_timeout(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed,
                                                uint32_t timeout);
VPCI_API int VPCI_CALL vpci_query_timeout(vpci_handle handle, const char* command, char* buf, uint32_t size,
                                          uint32_t* needed, uint32_t timeout);

/* Releases one thread that waits in a read on the handle now, with
 * VPCI_ERROR_ABORTED; does nothing when nobody waits. Any thread, also from a
 * callback. Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_abort(vpci_handle handle);

/* Throws away the lines received and not yet read (waiting up to 100 ms for
 * one more). Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_clear_input(vpci_handle handle);

/* Pauses 500 ms, clears the input as vpci_clear_input does and forgets an
 * abort request. Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_reset(vpci_handle handle);

/* ---- Settings ---------------------------------------------------------- */

/* The handle's time-out for vpci_read_line, vpci_read_answer and
 * vpci_query, in milliseconds: 0 to VPCI_TIMEOUT_MAX, or
 * VPCI_TIMEOUT_FOREVER. Clearing the input and the data-block reads use
 * fixed limits of their own and leave it alone.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_timeout(vpci_handle handle, uint32_t milliseconds);
/* milliseconds: out, must not be NULL. Since 1.0. */
VPCI_API int VPCI_CALL vpci_get_timeout(vpci_handle handle, uint32_t* milliseconds);

/* The pause between two polls of the card, in milliseconds: 0 to
 * VPCI_POLL_INTERVAL_MAX (10 after vpci_open).
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_poll_interval(vpci_handle handle, uint32_t milliseconds);
/* milliseconds: out, must not be NULL. Since 1.0. */
VPCI_API int VPCI_CALL vpci_get_poll_interval(vpci_handle handle, uint32_t* milliseconds);

/* Sets the priority of the handle's reader thread: a Windows thread priority
 * from -15 (THREAD_PRIORITY_IDLE) to 15 (THREAD_PRIORITY_TIME_CRITICAL).
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_priority(vpci_handle handle, int32_t priority);

/* Sets (or, with NULL, removes) the trace callback and its user pointer.
 * Calls that begin afterwards use the new one; one already running on
 * another thread may still call the old one until it returns.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_trace_callback(vpci_handle handle, vpci_trace_callback callback, void* user);

/* Sets a waitable handle (e.g. an event; not owned, must stay valid until it
 * is replaced or the card is closed) that answer waits watch besides the
 * answer: whenever it is signalled, the callback is called (when not NULL)
 * and the wait goes on. NULL wake_handle removes it. Takes effect with the
 * next answer wait. Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_wake_handle(vpci_handle handle, void* wake_handle, vpci_wake_callback callback,
                                            void* user);

/* ---- Digital I/O and data blocks --------------------------------------- */

/* Reads the digital inputs word. value: out, must not be NULL.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT, VPCI_ERROR_READ.
 * Traces "DPRAM digin <hex>". Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_digital_inputs(vpci_handle handle, uint16_t* value);

/* Writes the digital outputs word. Returns VPCI_OK, VPCI_ERROR_HANDLE,
 * VPCI_ERROR_WRITE. Traces "DPRAM digout <hex>". Since 1.0. */
VPCI_API int VPCI_CALL vpci_write_digital_outputs(vpci_handle handle, uint16_t value);

/* Sets (value 1) or clears (value 0) output bit `bit` (0 to 15), leaving
 * the others as they are. Returns VPCI_OK, VPCI_ERROR_HANDLE,
 * VPCI_ERROR_ARGUMENT, VPCI_ERROR_READ, VPCI_ERROR_WRITE. Traces the new
 * word. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_digital_output(vpci_handle handle, uint32_t bit, uint32_t value);

/* Reads channel word `channel` (0 to VPCI_CHANNEL_COUNT - 1) from the card's
 * data block, waiting up to 500 ms for the card to fill it. value: out, must
 * not be NULL. Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT,
 * VPCI_ERROR_TIMEOUT ("DPRAM Read Timeout !!"), VPCI_ERROR_READ,
 * VPCI_ERROR_WRITE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_channel(vpci_handle handle, uint32_t channel, uint16_t* value);

/* Reads the three status words of the data block, waiting as
 * vpci_read_channel does. status1..status3: out, must not be NULL.
 * Returns as vpci_read_channel. Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_status_words(vpci_handle handle, uint16_t* status1, uint16_t* status2,
                                              uint16_t* status3);

/* Reads the card's three 24-bit counters, waiting up to 500 ms for the card
 * to publish them. counter1..counter3: out, must not be NULL.
 * Returns as vpci_read_channel. Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_counters(vpci_handle handle, uint32_t* counter1, uint32_t* counter2,
                                          uint32_t* counter3);

#ifdef __cplusplus
}
#endif

#endif /* VORNAPCI_H */
