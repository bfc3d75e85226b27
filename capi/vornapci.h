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
 * keeps the line: the next call of the same kind returns it (a line stays
 * first in the card's order, for whichever thread reads next).
 *
 * Time-outs. Milliseconds: 0 looks once and does not wait,
 * VPCI_TIMEOUT_FOREVER waits until the line comes, the wait is aborted or the
 * handle is closed. Each handle has one (vpci_set_timeout), which
 * vpci_read_line, vpci_read_answer and vpci_query use; since 1.1 the
 * functions ending in _timeout take a limit of their own instead.
 *
 * Lines and answers. While a handle is open the library takes in every line
 * the card sends as it comes and keeps it, in the card's order, until it is
 * read (at most 4096 lines: beyond that the oldest is dropped). A line is an
 * answer (more than four characters, the first four each one of - @ C F J S
 * T) only for an answer call that waits for it:
 * - vpci_query's answer is the first answer-shaped line that comes after
 *   its command was written; the call is waiting from before the command is
 *   written, so its answer cannot pass it by, and no line that came before
 *   the command (a reply to an earlier command, an answer that came after
 *   its own call gave up) is ever taken for it;
 * - vpci_read_answer's answer is the first answer-shaped line that came
 *   after the latest command written on the handle and has not been read,
 *   whether it came before the call or comes while it waits;
 * - every other line goes to vpci_read_line: the lines that are not shaped
 *   like answers (e.g. the version line, see vpci_query), lines the card
 *   sends unasked, and an answer that comes once its call has given up
 *   (timed out or aborted): such a late answer is never taken by a later
 *   vpci_query and stays readable with vpci_read_line.
 * Nothing tells a late answer that the card sends after the next command
 * was written from that command's answer: after a time-out, read or clear
 * what the card still sends before the next query when it matters.
 *
 * Threads. Every function may be called from any thread. Per handle:
 * - any number of threads may wait in vpci_read_line at once; each line
 *   goes to one of them;
 * - vpci_read_answer and vpci_query calls are served one at a time, and
 *   vpci_write_line calls one at a time: a second caller waits until the
 *   first has finished;
 * - the digital I/O, channel, status word and counter calls are served one
 *   at a time;
 * - vpci_abort releases one thread waiting in a read (vpci_read_line,
 *   vpci_read_answer, vpci_query and their _timeout forms; a query waits
 *   from before its command is written); it is not remembered when nobody
 *   waits, and clearing or resetting never takes it;
 * - vpci_close releases every waiting thread, waits until every call on the
 *   handle has returned and then frees the card; calls that were waiting
 *   for their turn when the close began return VPCI_ERROR_ABORTED without
 *   reaching the card.
 * Callbacks run on the thread of the call that fires them. That call keeps
 * its turn on its own handle meanwhile (a query or answer read its answer
 * turn, a write its write turn, an I/O call its I/O turn); no other lock of
 * the library is held. Two threads whose callbacks each wait for a turn
 * that the other thread's call holds would wait for ever, so from a
 * callback, call handles that other threads' callbacks also call with
 * vpci_abort and vpci_close only. Inside a callback, calls on any handle
 * whose callback is running on the thread (the innermost one and every one
 * around it: X's callback may call on Y, whose callback then must not work
 * X) are limited to vpci_abort, the time-out, poll interval and service functions
 * and the two callback setters; any other call on that handle returns
 * VPCI_ERROR_ARGUMENT. Calls on other handles are allowed; vpci_close of
 * another handle from inside a callback does not wait (see vpci_close). A
 * callback must not throw or jump out.
 *
 * Last error. vpci_last_error() is "" after every call that returned VPCI_OK
 * (also when a callback it ran made a call that failed). The version and
 * status-name functions leave it as it is, so that a message can be printed
 * beside the name of its status.
 *
 * Loading and unloading. The driver toolkit (DRVX40.DLL) is loaded on the
 * first call that needs it, from the program's own folder or the system
 * folder, never from the current folder. Nothing happens while vornapci.dll
 * is loaded or unloaded. From the first vpci_open on, vornapci.dll pins
 * itself in the process: FreeLibrary no longer unloads it, because its
 * threads serve the open cards; open handles stay usable. Handles still open
 * at process exit are not closed; the system then frees the cards.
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
/* Services (vpci_open_options.service, vpci_get_service). Since 1.1. */
#define VPCI_SERVICE_AUTO 0      /* the interrupt when the card offers it, else polling */
#define VPCI_SERVICE_POLLING 1   /* polling only */
#define VPCI_SERVICE_INTERRUPT 2 /* the interrupt, or the open fails */
/* Card states (vpci_list_cards). Since 1.1. */
#define VPCI_CARD_FREE 0      /* no program has it open */
#define VPCI_CARD_HELD 1      /* another program has it open */
#define VPCI_CARD_OPEN_HERE 2 /* this process has it open */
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
 * Returns VPCI_OK, VPCI_ERROR_NO_TOOLKIT (DRVX40.DLL not found), or
 * VPCI_ERROR_INIT with the message of the step that failed:
 * - "DriverX installation failed!!": the toolkit could not set up its
 *   driver (no rights, or the driver file could not be installed);
 * - "DriverX is not configured!!": it reported success, but the driver is
 *   still not configured afterwards;
 * - "VornaPCI Device configuration failed!!": the driver is there, but it
 *   refused to register the card's device class.
 * Any thread. Since 1.0. */
VPCI_API int VPCI_CALL vpci_install_driver(void);

/* Checks that the toolkit's driver is configured (vpci_open checks it too).
 * Returns VPCI_OK, VPCI_ERROR_INIT ("DriverX is not configured!!" and a hint
 * saying what to do: run VornaSetup.exe, or with the simulator set
 * DRVXSIM_CONFIGURED=1), VPCI_ERROR_NO_TOOLKIT. Any thread. Since 1.0. */
VPCI_API int VPCI_CALL vpci_check_driver(void);

/* ---- Opening and closing --------------------------------------------- */

/* Opens card number `card` (0 to VPCI_CARD_MAX): claims it for this process,
 * checks the driver, maps the card, chooses interrupt or polling service and
 * greets the card: lines the card still had queued from an earlier session
 * are dropped, and the card must answer its version query within 500 ms.
 * card: in. handle: out, must not be NULL; VPCI_INVALID_HANDLE on failure.
 * The handle starts with a time-out of 500 ms and a poll interval of 10 ms.
 * Returns VPCI_OK, VPCI_ERROR_ARGUMENT, VPCI_ERROR_NO_TOOLKIT,
 * VPCI_ERROR_ALREADY_OPEN (since 1.1: this process has the card open
 * already; the message names that handle), VPCI_ERROR_INIT (e.g. "Failed to
 * create mutex for Vorna-PCI !! (used by other application)" when another
 * program has the card, "Vorna-PCI does not respond!!", "DriverX is not
 * configured!!" with its hint), VPCI_ERROR_READ, VPCI_ERROR_WRITE.
 * Any thread. Since 1.0. */
VPCI_API int VPCI_CALL vpci_open(uint32_t card, vpci_handle* handle);

/* Closes a handle from any thread: refuses new calls on it, releases every
 * thread waiting in a read on it (they return VPCI_ERROR_ABORTED), waits
 * until every call on it has returned, then frees the card. No callback of
 * the handle runs after it returns.
 * Called from inside a callback (of another handle), it does not wait, since
 * the call it would wait for may be waiting for this thread: the handle is
 * refused from then on, its waits end, and the card is freed as soon as the
 * last call on it has returned; it returns VPCI_OK at once.
 * A second vpci_close of a handle that another thread is closing waits until
 * the card is free and returns VPCI_ERROR_HANDLE ("closed by another call");
 * from inside a callback it returns VPCI_ERROR_HANDLE at once ("the close is
 * in progress").
 * Returns VPCI_OK (also for VPCI_INVALID_HANDLE, which is ignored),
 * VPCI_ERROR_HANDLE for a handle that is not open (closing twice is
 * harmless), VPCI_ERROR_ARGUMENT when called from a callback of the same
 * handle (at any depth). Since 1.0. */
VPCI_API int VPCI_CALL vpci_close(vpci_handle handle);

/* Options of vpci_open_ex, applied before the card is greeted (so that the
 * trace callback sees the greeting). Start from VPCI_OPEN_OPTIONS_INIT,
 * which holds the defaults vpci_open uses, and change what you need. */
typedef struct vpci_open_options {
  uint32_t size;          /* sizeof(vpci_open_options) */
  uint32_t service;       /* VPCI_SERVICE_*; default VPCI_SERVICE_AUTO */
  uint32_t timeout;       /* the handle's time-out as vpci_set_timeout takes it; default 500 */
  uint32_t poll_interval; /* as vpci_set_poll_interval takes it; default 10 */
  vpci_trace_callback trace; /* the trace callback, or NULL; default NULL */
  void* trace_user;       /* its user pointer */
} vpci_open_options;
#define VPCI_OPEN_OPTIONS_INIT {sizeof(vpci_open_options), VPCI_SERVICE_AUTO, 500u, 10u, 0, 0}

/* Opens a card as vpci_open does, with options. options: in, NULL for the
 * defaults; size must be sizeof(vpci_open_options). The greeting is traced
 * on a thread of the library while vpci_open_ex waits for it (the handle
 * does not exist yet: calls from that callback are refused with
 * VPCI_ERROR_HANDLE). With VPCI_SERVICE_INTERRUPT the open fails with
 * VPCI_ERROR_INIT ("Vorna-PCI interrupt service not available!!") when the
 * card does not offer the interrupt or the toolkit cannot enable it.
 * Returns as vpci_open; VPCI_ERROR_ARGUMENT names a bad field.
 * Any thread. Since 1.1. */
VPCI_API int VPCI_CALL vpci_open_ex(uint32_t card, const vpci_open_options* options, vpci_handle* handle);

/* The service the handle's card runs: VPCI_SERVICE_INTERRUPT or
 * VPCI_SERVICE_POLLING. service: out, must not be NULL. Also from a
 * callback. Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT.
 * Since 1.1. */
VPCI_API int VPCI_CALL vpci_get_service(vpci_handle handle, uint32_t* service);

/* Lists the cards 0 to last_card that are present, without claiming or
 * opening any: each card's number into cards[i] and its state
 * (VPCI_CARD_FREE, VPCI_CARD_HELD, VPCI_CARD_OPEN_HERE) into states[i], in
 * ascending order. cards, states: out, capacity entries each (may be NULL
 * when capacity is 0). found: out, must not be NULL: how many cards were
 * found, also when more than capacity (VPCI_ERROR_BUFFER_TOO_SMALL; the
 * first capacity of them are listed). A card another program opens or
 * closes meanwhile may be listed in its state before or after. To tell a
 * held card from a free one, the list takes the card's named mutex for a
 * moment and gives it back: an open of that card by another program or
 * thread in that very moment fails as held (VPCI_ERROR_INIT, "used by other
 * application"), and succeeds when tried again. Each card number costs a
 * look through the toolkit: keep last_card small.
 * Returns VPCI_OK, VPCI_ERROR_ARGUMENT, VPCI_ERROR_BUFFER_TOO_SMALL,
 * VPCI_ERROR_NO_TOOLKIT, VPCI_ERROR_INIT (the driver is not configured).
 * Any thread. Since 1.1. */
VPCI_API int VPCI_CALL vpci_list_cards(uint32_t last_card, uint32_t* cards, uint32_t* states, uint32_t capacity,
                                       uint32_t* found);

/* ---- Lines ------------------------------------------------------------ */

/* Sends one command line. text: in, 0-terminated, at most
 * VPCI_MAX_COMMAND_LENGTH characters, sent as given: end it with the
 * carriage return the card expects ("?ver\r"). Waits at most 500 ms for the
 * card to take the previous command, then sends all the same.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT (NULL or too long),
 * VPCI_ERROR_READ, VPCI_ERROR_WRITE. Traces the text (VPCI_TO_CARD).
 * Since 1.0. */
VPCI_API int VPCI_CALL vpci_write_line(vpci_handle handle, const char* text);

/* Reads the next line the card sent that is not an answer (see "Lines and
 * answers" above), oldest first, waiting up to the handle's time-out. A
 * line kept because the buffer was too small keeps its place: the next line
 * read on the handle, by whichever thread, is that one.
 * buf, size, needed: the line out, as described at the top; buf may be NULL
 * to ask for the size, needed may be NULL when buf is not.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT,
 * VPCI_ERROR_BUFFER_TOO_SMALL, VPCI_ERROR_TIMEOUT ("Timeout read RS232 !"),
 * VPCI_ERROR_ABORTED. Traces the line (VPCI_FROM_CARD). Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_line(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed);

/* Waits up to the handle's time-out for the answer to the latest command
 * written (see "Lines and answers" above), for use after vpci_write_line;
 * an answer kept because the buffer was too small comes first.
 * Arguments and returns as vpci_read_line; the answer is traced once the
 * wait is over. Since 1.0. */
VPCI_API int VPCI_CALL vpci_read_answer(vpci_handle handle, char* buf, uint32_t size, uint32_t* needed);

/* Sends a command and waits for its answer: the answer wait begins before
 * the command is written, and the answer is the first answer-shaped line
 * that comes after it (see "Lines and answers" above). An answer that does
 * not fit the buffer is kept for the next vpci_read_answer; answers kept
 * from earlier calls are dropped. The deadline counts from the write.
 * A reply that is not shaped like an answer is no answer: vpci_query
 * ("?ver\r") times out, and the version line ("V1.00 ...") comes through
 * vpci_read_line. Read it with vpci_write_line("?ver\r") and then
 * vpci_read_line.
 * Returns the codes of vpci_write_line and vpci_read_answer. Since 1.0. */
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
 * VPCI_ERROR_ABORTED; does nothing when nobody waits. vpci_clear_input and
 * vpci_reset are no reads: they never take an abort. Any thread, also from a
 * callback. Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_abort(vpci_handle handle);

/* Throws away the lines received and not yet read, and the answers kept for
 * vpci_read_answer, then waits up to 100 ms for one more line and throws it
 * away too. Lines still inside the card (queued there, not yet sent) are not
 * dropped: they come afterwards. An answer that a query or vpci_read_answer
 * running meanwhile waits for is kept for it. Dropped lines are not traced.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ABORTED (the handle was
 * closed meanwhile). Since 1.0. */
VPCI_API int VPCI_CALL vpci_clear_input(vpci_handle handle);

/* Pauses 500 ms, then clears the input as vpci_clear_input does. An abort
 * for a thread waiting in a read meanwhile goes to that thread.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ABORTED (the handle was
 * closed meanwhile). Since 1.0. */
VPCI_API int VPCI_CALL vpci_reset(vpci_handle handle);

/* ---- Settings ---------------------------------------------------------- */

/* The handle's time-out for vpci_read_line, vpci_read_answer and
 * vpci_query, in milliseconds: 0 to VPCI_TIMEOUT_MAX, or
 * VPCI_TIMEOUT_FOREVER. Clearing the input, the data-block reads and the
 * _timeout functions use limits of their own and leave it alone.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_timeout(vpci_handle handle, uint32_t milliseconds);
/* milliseconds: out, must not be NULL. Since 1.0. */
VPCI_API int VPCI_CALL vpci_get_timeout(vpci_handle handle, uint32_t* milliseconds);

/* The longest pause between two polls of the card, in milliseconds:
 * VPCI_POLL_INTERVAL_MIN to VPCI_POLL_INTERVAL_MAX (10 after vpci_open). The
 * card is polled for as long as the handle is open (with shorter pauses
 * after a line or a request), so the interval bounds how late a line is
 * seen in polling service and what polling costs. Since 1.1, 0 is refused:
 * it kept a processor busy for as long as the card was open.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_poll_interval(vpci_handle handle, uint32_t milliseconds);
/* milliseconds: out, must not be NULL. Since 1.0. */
VPCI_API int VPCI_CALL vpci_get_poll_interval(vpci_handle handle, uint32_t* milliseconds);

/* Sets the priority of the handle's reader thread: a Windows thread priority
 * from -15 (THREAD_PRIORITY_IDLE) to 15 (THREAD_PRIORITY_TIME_CRITICAL). In
 * the normal priority classes the system takes only -15, -2 to 2 and 15.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE, VPCI_ERROR_ARGUMENT (outside -15 to
 * 15, or refused by the system: the message gives its error code).
 * Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_priority(vpci_handle handle, int32_t priority);

/* Sets (or, with NULL, removes) the trace callback and its user pointer.
 * Calls that begin afterwards use the new one; one already running on
 * another thread may still call the old one until it returns.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
VPCI_API int VPCI_CALL vpci_set_trace_callback(vpci_handle handle, vpci_trace_callback callback, void* user);

/* Sets a waitable handle (e.g. an event; not owned, must stay valid until it
 * is replaced or the card is closed) that answer waits watch besides the
 * answer: whenever it is signalled, the callback is called (when not NULL)
 * and the wait goes on. Use an auto-reset event (one set again while its
 * callback runs calls it again), or reset it in the callback: a handle that
 * stays signalled when its callback returns (a manual-reset event left set)
 * is not watched again for the rest of that wait, so the callback runs
 * once, not without end. NULL wake_handle removes
 * it. Takes effect with the next answer wait.
 * Returns VPCI_OK, VPCI_ERROR_HANDLE. Since 1.0. */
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
