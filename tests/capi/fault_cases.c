/* Regressions: each case is the smallest program that showed one fault of
 * the C interface, named after it, and checks what happens now. Where the
 * fault needed a window held open, the case holds it from a callback or
 * with the simulated card's delays. */
#include <stdio.h>
#include <string.h>

#include "DrvXSim.h"
#include "capi_cases.h"

/* ---- A query never returns a reply it did not cause -------------------- */

/* A query gives up before its slow reply comes; the reply arrives while
 * nobody reads. The next query must get its own answer, and the late one
 * stays readable as a line. */
static int query_after_a_timed_out_query_gets_its_own_answer(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  DrvXSim_SetReplyDelay(CAPI_CARD, 150);
  CHECK_STATUS(vpci_query_timeout(h, "?echo first\r", line, sizeof line, NULL, 20), VPCI_ERROR_TIMEOUT);
  CHECK(capi_card_posted(CAPI_CARD));
  Sleep(100); /* the late reply is in the card's mailbox or at the host by now */
  DrvXSim_SetReplyDelay(CAPI_CARD, 0);
  CHECK_STATUS(vpci_query(h, "?echo second\r", line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "@@@@ second\r") == 0);
  CHECK_STATUS(vpci_read_line_timeout(h, line, sizeof line, NULL, 1000), VPCI_OK);
  CHECK(strcmp(line, "@@@@ first\r") == 0);
done:
  vpci_close(h);
  return failed;
}

typedef struct {
  vpci_handle handle;
  volatile LONG stop;
  volatile LONG lines;
  volatile LONG answers; /* answer-shaped lines the listening thread got */
} listener;

static DWORD WINAPI listen_for_lines(LPVOID arg) {
  listener* l = (listener*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  while (!l->stop) {
    if (vpci_read_line_timeout(l->handle, line, sizeof line, NULL, 50) == VPCI_OK) {
      InterlockedIncrement(&l->lines);
      if (strncmp(line, "@@@@", 4) == 0) InterlockedIncrement(&l->answers);
    }
  }
  return 0;
}

/* One thread listens in vpci_read_line while another queries: every query
 * gets its own answer, none lands with the listener. */
static int queries_beside_a_listening_reader(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  listener l;
  HANDLE thread = NULL;
  char line[VPCI_LINE_BUFFER_SIZE], expected[VPCI_LINE_BUFFER_SIZE], command[VPCI_LINE_BUFFER_SIZE];
  int i, failed = 0;
  memset(&l, 0, sizeof l);
  CHECK(capi_open_card(irq, &h) == 0);
  l.handle = h;
  thread = capi_start(listen_for_lines, &l);
  for (i = 0; i < 150; ++i) {
    snprintf(command, sizeof command, "?echo q%d\r", i);
    snprintf(expected, sizeof expected, "@@@@ q%d\r", i);
    CHECK_STATUS(vpci_query(h, command, line, sizeof line, NULL), VPCI_OK);
    CHECK(strcmp(line, expected) == 0);
  }
  CHECK(l.answers == 0);
done:
  l.stop = 1;
  capi_join(thread);
  vpci_close(h);
  return failed;
}

typedef struct {
  int calls;
  int posted;
} answer_tracer;

/* While the answer's trace runs, the card sends another answer-shaped line
 * and the host takes it in. */
static void VPCI_CALL post_during_answer_trace(int32_t direction, const char* text, uint32_t length, void* user) {
  answer_tracer* t = (answer_tracer*)user;
  (void)length;
  if (direction != VPCI_FROM_CARD || strcmp(text, "@@@@ asked\r") != 0 || t->calls++ > 0) return;
  t->posted = DrvXSim_PostLine(CAPI_CARD, "@@@@ unasked\r", 13) == 1 && capi_card_drained(CAPI_CARD);
}

static int answer_shaped_line_during_answer_trace_is_kept(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  answer_tracer t;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  memset(&t, 0, sizeof t);
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_set_trace_callback(h, post_during_answer_trace, &t), VPCI_OK);
  CHECK_STATUS(vpci_query(h, "?echo asked\r", line, sizeof line, NULL), VPCI_OK);
  CHECK(strcmp(line, "@@@@ asked\r") == 0);
  CHECK(t.posted);
  CHECK_STATUS(vpci_read_line_timeout(h, line, sizeof line, NULL, 1000), VPCI_OK);
  CHECK(strcmp(line, "@@@@ unasked\r") == 0);
done:
  vpci_close(h);
  return failed;
}

/* ---- Aborts are never swallowed by clearing or resetting ------------------ */

typedef struct {
  vpci_handle handle;
  int reset; /* 1: vpci_reset, 0: vpci_clear_input */
  HANDLE started; /* set as each call begins */
  volatile LONG stop;
} clearer;

static DWORD WINAPI clear_until_stopped(LPVOID arg) {
  clearer* c = (clearer*)arg;
  while (!c->stop) {
    SetEvent(c->started);
    if (c->reset) {
      vpci_reset(c->handle);
    } else {
      vpci_clear_input(c->handle);
    }
  }
  return 0;
}

typedef struct {
  vpci_handle handle;
  int status;
} forever_reader;

static DWORD WINAPI read_one_line_forever(LPVOID arg) {
  forever_reader* r = (forever_reader*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  r->status = vpci_read_line_timeout(r->handle, line, sizeof line, NULL, VPCI_TIMEOUT_FOREVER);
  return 0;
}

/* Another thread clears (or resets) the input again and again; a reader
 * begins to wait while the clearing waits for one more line (10 ms into a
 * clear, 510 ms into a reset, which pauses 500 ms first), and one abort
 * 30 ms later must release the reader, not the clearing that waited
 * longer. */
static int abort_reaches_the_reader_while_clearing(int irq, int reset, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  clearer c;
  forever_reader r;
  HANDLE clearing = NULL, reading = NULL;
  int round, failed = 0;
  memset(&c, 0, sizeof c);
  CHECK(capi_open_card(irq, &h) == 0);
  c.handle = r.handle = h;
  c.reset = reset;
  c.started = CreateEventA(NULL, FALSE, FALSE, NULL);
  clearing = capi_start(clear_until_stopped, &c);
  for (round = 0; round < (reset ? 3 : 5); ++round) {
    r.status = 1;
    ResetEvent(c.started);
    CHECK(WaitForSingleObject(c.started, 5000) == WAIT_OBJECT_0);
    Sleep(reset ? 510 : 10);
    reading = capi_start(read_one_line_forever, &r);
    Sleep(30); /* the reader is in its wait */
    CHECK_STATUS(vpci_abort(h), VPCI_OK);
    CHECK(WaitForSingleObject(reading, 3000) == WAIT_OBJECT_0);
    CHECK(capi_join(reading));
    reading = NULL;
    CHECK_STATUS(r.status, VPCI_ERROR_ABORTED);
  }
done:
  c.stop = 1;
  vpci_close(h); /* releases a reader still waiting */
  capi_join(reading);
  capi_join(clearing);
  CloseHandle(c.started);
  return failed;
}

static int abort_not_swallowed_by_clear_input(int irq, capi_report* report) {
  return abort_reaches_the_reader_while_clearing(irq, 0, report);
}

static int abort_not_swallowed_by_reset(int irq, capi_report* report) {
  return abort_reaches_the_reader_while_clearing(irq, 1, report);
}

/* ---- Callbacks know every callback on their thread's stack --------------- */

typedef struct {
  vpci_handle x, y;
  int close_x_status, read_x_status;
  int in_y;
} nested;

static void VPCI_CALL y_callback(int32_t direction, const char* text, uint32_t length, void* user) {
  nested* n = (nested*)user;
  char line[VPCI_LINE_BUFFER_SIZE];
  (void)direction;
  (void)text;
  (void)length;
  if (n->in_y++ > 0) return;
  n->read_x_status = vpci_read_line_timeout(n->x, line, sizeof line, NULL, 0);
  n->close_x_status = vpci_close(n->x);
}

static void VPCI_CALL x_callback(int32_t direction, const char* text, uint32_t length, void* user) {
  nested* n = (nested*)user;
  (void)text;
  (void)length;
  if (direction == VPCI_TO_CARD) vpci_write_digital_outputs(n->y, 1); /* traces on Y: Y's callback runs */
}

static DWORD WINAPI query_x(LPVOID arg) {
  nested* n = (nested*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  vpci_query(n->x, "?echo x\r", line, sizeof line, NULL);
  return 0;
}

/* X's callback calls Y, whose callback works X: refused, not a hang. */
static int callback_of_an_outer_handle_is_known(int irq, capi_report* report) {
  nested n;
  HANDLE thread = NULL;
  int failed = 0;
  memset(&n, 0, sizeof n);
  n.close_x_status = n.read_x_status = 1;
  CHECK(capi_use_two_cards(irq) == 0);
  CHECK_STATUS(vpci_open(CAPI_CARD, &n.x), VPCI_OK);
  CHECK_STATUS(vpci_open(CAPI_CARD + 1, &n.y), VPCI_OK);
  CHECK_STATUS(vpci_set_trace_callback(n.x, x_callback, &n), VPCI_OK);
  CHECK_STATUS(vpci_set_trace_callback(n.y, y_callback, &n), VPCI_OK);
  thread = capi_start(query_x, &n);
  CHECK(capi_join(thread));
  thread = NULL;
  CHECK(n.in_y > 0);
  CHECK_STATUS(n.read_x_status, VPCI_ERROR_ARGUMENT);
  CHECK_STATUS(n.close_x_status, VPCI_ERROR_ARGUMENT);
done:
  if (thread != NULL) {
    /* The query hangs: leave its handles alone, nothing can free them. */
    CloseHandle(thread);
    return failed;
  }
  vpci_close(n.x);
  vpci_close(n.y);
  return failed;
}

typedef struct crossing crossing;
typedef struct {
  crossing* all;
  vpci_handle mine, other;
  HANDLE inside; /* set once this thread runs its handle's callback */
  int close_status;
  int calls;
} crosser;
struct crossing {
  crosser side[2];
};

static void VPCI_CALL close_the_other(int32_t direction, const char* text, uint32_t length, void* user) {
  crosser* c = (crosser*)user;
  crosser* peer = &c->all->side[c == &c->all->side[0] ? 1 : 0];
  (void)direction;
  (void)text;
  (void)length;
  if (c->calls++ > 0) return;
  SetEvent(c->inside);
  WaitForSingleObject(peer->inside, 5000); /* both threads are inside their callbacks */
  c->close_status = vpci_close(c->other);
}

static DWORD WINAPI write_on_mine(LPVOID arg) {
  crosser* c = (crosser*)arg;
  vpci_write_line(c->mine, "?echo cross\r");
  return 0;
}

/* Two threads, each inside its own handle's callback, close each other's
 * handle: neither waits for the other. */
static int crossed_closes_from_callbacks(int irq, capi_report* report) {
  crossing x;
  HANDLE threads[2] = {NULL, NULL};
  vpci_handle again = VPCI_INVALID_HANDLE;
  uint32_t timeout;
  int i, failed = 0;
  memset(&x, 0, sizeof x);
  CHECK(capi_use_two_cards(irq) == 0);
  CHECK_STATUS(vpci_open(CAPI_CARD, &x.side[0].mine), VPCI_OK);
  CHECK_STATUS(vpci_open(CAPI_CARD + 1, &x.side[1].mine), VPCI_OK);
  for (i = 0; i < 2; ++i) {
    x.side[i].all = &x;
    x.side[i].other = x.side[1 - i].mine;
    x.side[i].close_status = 1;
    x.side[i].inside = CreateEventA(NULL, TRUE, FALSE, NULL);
    CHECK_STATUS(vpci_set_trace_callback(x.side[i].mine, close_the_other, &x.side[i]), VPCI_OK);
  }
  for (i = 0; i < 2; ++i) threads[i] = capi_start(write_on_mine, &x.side[i]);
  for (i = 0; i < 2; ++i) {
    CHECK(capi_join(threads[i]));
    threads[i] = NULL;
  }
  for (i = 0; i < 2; ++i) {
    CHECK_STATUS(x.side[i].close_status, VPCI_OK);
    CHECK_STATUS(vpci_get_timeout(x.side[i].mine, &timeout), VPCI_ERROR_HANDLE);
  }
  /* Both cards are free again once the calls that held them have returned. */
  CHECK_STATUS(vpci_open(CAPI_CARD, &again), VPCI_OK);
done:
  if (threads[0] != NULL || threads[1] != NULL) {
    for (i = 0; i < 2; ++i) {
      if (threads[i] != NULL) CloseHandle(threads[i]);
    }
    return failed; /* deadlocked: nothing can be freed */
  }
  vpci_close(again);
  for (i = 0; i < 2; ++i) {
    vpci_close(x.side[i].mine);
    if (x.side[i].inside != NULL) CloseHandle(x.side[i].inside);
  }
  return failed;
}

/* ---- Opening after a session that left lines queued ----------------------- */

static int open_after_lines_left_queued(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  int round, failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  for (round = 0; round < 3; ++round) {
    CHECK_STATUS(vpci_query(h, "!send 20\r", line, sizeof line, NULL), VPCI_OK);
    CHECK_STATUS(vpci_close(h), VPCI_OK);
    CHECK_STATUS(vpci_open(CAPI_CARD, &h), VPCI_OK);
    CHECK_STATUS(vpci_query(h, "?echo fresh\r", line, sizeof line, NULL), VPCI_OK);
    CHECK(strcmp(line, "@@@@ fresh\r") == 0);
  }
done:
  vpci_close(h);
  return failed;
}

/* ---- Closing ------------------------------------------------------------ */

typedef struct {
  vpci_handle handle;
  int status;
} closer;

static DWORD WINAPI write_into_a_stuck_mailbox(LPVOID arg) {
  closer* c = (closer*)arg;
  c->status = vpci_write_line(c->handle, "?echo stuck\r");
  return 0;
}

static DWORD WINAPI close_it(LPVOID arg) {
  closer* c = (closer*)arg;
  c->status = vpci_close(c->handle);
  return 0;
}

/* A second close that races the first returns once the card is free: the
 * card can be opened again right after it. A write into a stuck command
 * mailbox (about a second) holds the first close open. */
static int second_close_returns_when_the_card_is_free(int irq, capi_report* report) {
  closer writer, first;
  HANDLE writing = NULL, closing = NULL;
  vpci_handle h = VPCI_INVALID_HANDLE, again = VPCI_INVALID_HANDLE;
  uint32_t timeout;
  DWORD start;
  int failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  writer.handle = first.handle = h;
  DrvXSim_SetCommandMailboxStuck(CAPI_CARD, 1);
  writing = capi_start(write_into_a_stuck_mailbox, &writer);
  Sleep(100); /* the write waits for the mailbox */
  closing = capi_start(close_it, &first);
  start = GetTickCount();
  while (vpci_get_timeout(h, &timeout) == VPCI_OK && GetTickCount() - start < 5000) Sleep(1);
  CHECK(WaitForSingleObject(closing, 0) == WAIT_TIMEOUT); /* the first close still waits for the write */
  CHECK_STATUS(vpci_close(h), VPCI_ERROR_HANDLE);
  CHECK(strstr(vpci_last_error(), "closed by another call") != NULL);
  DrvXSim_SetCommandMailboxStuck(CAPI_CARD, 0); /* so that the greeting can be sent */
  CHECK_STATUS(vpci_open(CAPI_CARD, &again), VPCI_OK);
  CHECK(capi_join(closing));
  closing = NULL;
  CHECK_STATUS(first.status, VPCI_OK);
done:
  DrvXSim_SetCommandMailboxStuck(CAPI_CARD, 0);
  capi_join(writing);
  capi_join(closing);
  vpci_close(h);
  vpci_close(again);
  return failed;
}

typedef struct {
  volatile LONG closing;
  volatile LONG sent_after; /* commands traced to the card once the close began */
} send_counter;

static void VPCI_CALL count_sends(int32_t direction, const char* text, uint32_t length, void* user) {
  send_counter* s = (send_counter*)user;
  (void)text;
  (void)length;
  if (direction == VPCI_TO_CARD && s->closing) InterlockedIncrement(&s->sent_after);
}

static DWORD WINAPI query_silent_card(LPVOID arg) {
  closer* c = (closer*)arg;
  char line[VPCI_LINE_BUFFER_SIZE];
  c->status = vpci_query_timeout(c->handle, "?echo queued\r", line, sizeof line, NULL, VPCI_TIMEOUT_FOREVER);
  return 0;
}

/* Queries queued behind one that waits for ever: once the close begins,
 * none of them sends its command. */
static int calls_queued_behind_a_close_do_not_send(int irq, capi_report* report) {
  enum { kQueries = 6 };
  send_counter sends;
  closer queries[kQueries];
  HANDLE threads[kQueries];
  vpci_handle h = VPCI_INVALID_HANDLE;
  int i, failed = 0;
  memset(&sends, 0, sizeof sends);
  memset(threads, 0, sizeof threads);
  CHECK(capi_open_card(irq, &h) == 0);
  DrvXSim_SetSilent(CAPI_CARD, 1);
  CHECK_STATUS(vpci_set_trace_callback(h, count_sends, &sends), VPCI_OK);
  for (i = 0; i < kQueries; ++i) {
    queries[i].handle = h;
    queries[i].status = 1;
    threads[i] = capi_start(query_silent_card, &queries[i]);
  }
  Sleep(200); /* one query waits for its answer, the others for their turn */
  sends.closing = 1;
  CHECK_STATUS(vpci_close(h), VPCI_OK);
  for (i = 0; i < kQueries; ++i) {
    CHECK(capi_join(threads[i]));
    threads[i] = NULL;
    CHECK(queries[i].status == VPCI_ERROR_ABORTED || queries[i].status == VPCI_ERROR_HANDLE);
  }
  CHECK(sends.sent_after == 0);
done:
  vpci_close(h);
  for (i = 0; i < kQueries; ++i) capi_join(threads[i]);
  return failed;
}

/* ---- Reads ---------------------------------------------------------------- */

typedef struct {
  vpci_handle handle;
  int kind; /* 0: channel reads, 1: clearing the input */
  volatile LONG stop;
} side_caller;

static DWORD WINAPI call_beside(LPVOID arg) {
  side_caller* c = (side_caller*)arg;
  uint16_t value;
  while (!c->stop) {
    if (c->kind == 0) {
      vpci_read_channel(c->handle, 1, &value);
    } else {
      vpci_clear_input(c->handle);
    }
  }
  return 0;
}

/* Reads with a 10 ms limit while other threads read channels (a 500 ms
 * wait) and clear the input (100 ms): each read keeps its own limit. The
 * bound is far above 10 ms and well below the channel read's 500 ms, which
 * a read that took another call's limit waited. */
static int read_keeps_its_limit_beside_other_calls(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  side_caller sides[2];
  HANDLE threads[2] = {NULL, NULL};
  char line[VPCI_LINE_BUFFER_SIZE];
  DWORD start, longest = 0;
  int i, failed = 0;
  memset(sides, 0, sizeof sides);
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_set_timeout(h, 10), VPCI_OK);
  for (i = 0; i < 2; ++i) {
    sides[i].handle = h;
    sides[i].kind = i;
    threads[i] = capi_start(call_beside, &sides[i]);
  }
  for (i = 0; i < 300; ++i) {
    start = GetTickCount();
    CHECK_STATUS(vpci_read_line(h, line, sizeof line, NULL), VPCI_ERROR_TIMEOUT);
    if (GetTickCount() - start > longest) longest = GetTickCount() - start;
  }
  if (longest >= 250) {
    snprintf(report->text, sizeof report->text, "a read with a 10 ms limit took %lu ms", (unsigned long)longest);
    failed = 1;
  }
done:
  for (i = 0; i < 2; ++i) sides[i].stop = 1;
  for (i = 0; i < 2; ++i) capi_join(threads[i]);
  vpci_close(h);
  return failed;
}

/* A line that has come in is found by a read that only looks once. */
static int timeout_zero_finds_a_line_that_came(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  char line[VPCI_LINE_BUFFER_SIZE];
  int round, failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  CHECK_STATUS(vpci_set_timeout(h, 0), VPCI_OK);
  for (round = 0; round < 10; ++round) {
    CHECK(DrvXSim_PostLine(CAPI_CARD, "MSG look\r", 9) == 1);
    CHECK(capi_card_posted(CAPI_CARD));
    Sleep(50); /* well over the poll interval */
    CHECK_STATUS(vpci_read_line(h, line, sizeof line, NULL), VPCI_OK);
    CHECK(strcmp(line, "MSG look\r") == 0);
  }
  CHECK_STATUS(vpci_read_line(h, line, sizeof line, NULL), VPCI_ERROR_TIMEOUT);
done:
  vpci_close(h);
  return failed;
}

typedef struct {
  vpci_handle handle;
  char first[VPCI_LINE_BUFFER_SIZE], second[VPCI_LINE_BUFFER_SIZE];
  int status;
} two_lines;

static DWORD WINAPI read_two_lines(LPVOID arg) {
  two_lines* t = (two_lines*)arg;
  t->status = vpci_read_line_timeout(t->handle, t->first, sizeof t->first, NULL, 3000);
  if (t->status == VPCI_OK) t->status = vpci_read_line_timeout(t->handle, t->second, sizeof t->second, NULL, 3000);
  return 0;
}

/* Two readers wait; the one with a small buffer gets the first line and
 * hands it back: the other reader gets it before the line after it. */
static int kept_line_goes_to_the_next_reader_in_card_order(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  two_lines t;
  HANDLE thread = NULL;
  char small[4];
  int round, kept = 0, failed = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  for (round = 0; round < 12; ++round) {
    memset(&t, 0, sizeof t);
    t.handle = h;
    thread = capi_start(read_two_lines, &t);
    Sleep(20); /* the other reader waits */
    CHECK(DrvXSim_PostLine(CAPI_CARD, "MSG one\r", 8) == 1);
    CHECK(DrvXSim_PostLine(CAPI_CARD, "MSG two\r", 8) == 1);
    /* Not waiting long: the other reader may well take both lines. */
    if (vpci_read_line_timeout(h, small, sizeof small, NULL, 200) == VPCI_ERROR_BUFFER_TOO_SMALL) ++kept;
    CHECK(capi_join(thread));
    thread = NULL;
    CHECK_STATUS(t.status, VPCI_OK);
    /* Whoever took "MSG one" first, the other reader sees it before "MSG two". */
    if (strcmp(t.first, "MSG one\r") != 0 || strcmp(t.second, "MSG two\r") != 0) {
      snprintf(report->text, sizeof report->text, "round %d: the other reader got \"%s\", then \"%s\"", round,
               t.first, t.second);
      failed = 1;
      goto done;
    }
  }
  CHECK(kept > 0); /* the small buffer met a line at least once */
done:
  capi_join(thread);
  vpci_close(h);
  return failed;
}

typedef struct {
  volatile LONG calls;
} wake_count;

static void VPCI_CALL count_wake(void* user) { InterlockedIncrement(&((wake_count*)user)->calls); }

/* A manual-reset wake event left signalled calls its callback once per
 * answer wait, not again and again. */
static int manual_reset_wake_event_calls_once(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  HANDLE wake = CreateEventA(NULL, TRUE, TRUE, NULL);
  wake_count count;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  count.calls = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  DrvXSim_SetSilent(CAPI_CARD, 1);
  CHECK_STATUS(vpci_set_wake_handle(h, wake, count_wake, &count), VPCI_OK);
  CHECK_STATUS(vpci_query_timeout(h, "?echo x\r", line, sizeof line, NULL, 300), VPCI_ERROR_TIMEOUT);
  CHECK(count.calls == 1);
done:
  vpci_close(h);
  CloseHandle(wake);
  return failed;
}

typedef struct {
  vpci_handle handle;
  HANDLE querier;
  int status;
  char answer[VPCI_LINE_BUFFER_SIZE];
} overlapping_query;

static DWORD WINAPI query_second(LPVOID arg) {
  overlapping_query* q = (overlapping_query*)arg;
  q->status = vpci_query_timeout(q->handle, "?echo second\r", q->answer, sizeof q->answer, NULL, 3000);
  return 0;
}

/* While the plain write's trace runs (its write turn held), another thread's
 * query begins and waits for the write turn; the card's reply to the plain
 * write comes meanwhile. */
static void VPCI_CALL query_during_write_trace(int32_t direction, const char* text, uint32_t length, void* user) {
  overlapping_query* q = (overlapping_query*)user;
  (void)length;
  if (direction != VPCI_TO_CARD || strcmp(text, "?echo first\r") != 0 || q->querier != NULL) return;
  q->querier = capi_start(query_second, q);
  Sleep(300); /* the query waits for its turn; the reply to "first" has come to the host */
  capi_card_drained(CAPI_CARD);
}

/* A query that waits for its write turn behind another thread's plain
 * write never takes that write's reply: it came before the query's own
 * command was written. */
static int query_behind_a_plain_write_gets_its_own_answer(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  overlapping_query q;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  memset(&q, 0, sizeof q);
  CHECK(capi_open_card(irq, &h) == 0);
  q.handle = h;
  CHECK_STATUS(vpci_set_trace_callback(h, query_during_write_trace, &q), VPCI_OK);
  DrvXSim_SetReplyDelay(CAPI_CARD, 100); /* the query is under way before the reply comes */
  CHECK_STATUS(vpci_write_line(h, "?echo first\r"), VPCI_OK);
  CHECK(q.querier != NULL);
  CHECK(capi_join(q.querier));
  q.querier = NULL;
  CHECK_STATUS(q.status, VPCI_OK);
  CHECK(strcmp(q.answer, "@@@@ second\r") == 0);
  CHECK_STATUS(vpci_read_line_timeout(h, line, sizeof line, NULL, 1000), VPCI_OK);
  CHECK(strcmp(line, "@@@@ first\r") == 0);
done:
  capi_join(q.querier);
  vpci_close(h);
  return failed;
}

typedef struct {
  HANDLE event;
  volatile LONG calls;
} rewake;

/* Signals its auto-reset event once more on its first call, as another
 * thread may do while the callback runs. */
static void VPCI_CALL signal_again_once(void* user) {
  rewake* r = (rewake*)user;
  if (InterlockedIncrement(&r->calls) == 1) SetEvent(r->event);
}

/* An auto-reset wake event signalled again while its callback runs is a new
 * wake: the callback runs for it (the look for a manual-reset event left
 * set must not take that signal and stop watching the event). */
static int auto_reset_wake_signalled_during_callback_calls_again(int irq, capi_report* report) {
  vpci_handle h = VPCI_INVALID_HANDLE;
  rewake r;
  char line[VPCI_LINE_BUFFER_SIZE];
  int failed = 0;
  r.event = CreateEventA(NULL, FALSE, TRUE, NULL);
  r.calls = 0;
  CHECK(capi_open_card(irq, &h) == 0);
  DrvXSim_SetSilent(CAPI_CARD, 1);
  CHECK_STATUS(vpci_set_wake_handle(h, r.event, signal_again_once, &r), VPCI_OK);
  CHECK_STATUS(vpci_query_timeout(h, "?echo x\r", line, sizeof line, NULL, 300), VPCI_ERROR_TIMEOUT);
  CHECK(r.calls == 2);
done:
  vpci_close(h);
  CloseHandle(r.event);
  return failed;
}

const capi_case capi_fault_cases[] = {
    {"QueryAfterATimedOutQueryGetsItsOwnAnswer", query_after_a_timed_out_query_gets_its_own_answer},
    {"QueriesBesideAListeningReader", queries_beside_a_listening_reader},
    {"AnswerShapedLineDuringAnswerTraceIsKept", answer_shaped_line_during_answer_trace_is_kept},
    {"AbortNotSwallowedByClearInput", abort_not_swallowed_by_clear_input},
    {"AbortNotSwallowedByReset", abort_not_swallowed_by_reset},
    {"CallbackOfAnOuterHandleIsKnown", callback_of_an_outer_handle_is_known},
    {"CrossedClosesFromCallbacks", crossed_closes_from_callbacks},
    {"OpenAfterLinesLeftQueued", open_after_lines_left_queued},
    {"SecondCloseReturnsWhenTheCardIsFree", second_close_returns_when_the_card_is_free},
    {"CallsQueuedBehindACloseDoNotSend", calls_queued_behind_a_close_do_not_send},
    {"ReadKeepsItsLimitBesideOtherCalls", read_keeps_its_limit_beside_other_calls},
    {"TimeoutZeroFindsALineThatCame", timeout_zero_finds_a_line_that_came},
    {"KeptLineGoesToTheNextReaderInCardOrder", kept_line_goes_to_the_next_reader_in_card_order},
    {"ManualResetWakeEventCallsOnce", manual_reset_wake_event_calls_once},
    {"QueryBehindAPlainWriteGetsItsOwnAnswer", query_behind_a_plain_write_gets_its_own_answer},
    {"AutoResetWakeSignalledDuringCallbackCallsAgain", auto_reset_wake_signalled_during_callback_calls_again},
};
const size_t capi_fault_case_count = sizeof capi_fault_cases / sizeof capi_fault_cases[0];
