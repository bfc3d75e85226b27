// TIFACE_GER: defaults, base behaviour through virtual dispatch, the trace hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iface/if_Ger.h"

namespace {

// These are the values a derived card starts from unless it sets its own. FAnswerPending is null
// in the base, so code that works on a plain TIFACE_GER must not dereference it.
TEST(IfaceBase, NewObjectHoldsTheDefaults) {
  TIFACE_GER g;
  EXPECT_EQ(g.FInterfaceKind, 0);
  EXPECT_EQ(g.FLinkHandle, -1);
  EXPECT_EQ(g.FTimeout, 500);
  EXPECT_EQ(g.FPollInterval, 10);
  EXPECT_FALSE(g.FAbortRequested);
  EXPECT_TRUE(g.FAbortEnabled);
  EXPECT_FALSE(g.OnTrace);
  EXPECT_FALSE(g.OnWake);
  EXPECT_EQ(g.FWakeHandle, nullptr);
  EXPECT_EQ(g.FAnswerPending, nullptr);
  EXPECT_EQ(g.GetStatus(), 0);
  EXPECT_EQ(g.GetExtStatus(), 0);
}

// The base has no input: both reads just empty the string. Abort sets the flag, and a second call
// does not toggle it back.
TEST(IfaceBase, ReadLineEmptiesAndAbortStaysSet) {
  TIFACE_GER g;
  std::string s = "old";
  g.ReadLine(s);
  EXPECT_EQ(s, "");
  s = "old";
  g.ReadAnswer(s);
  EXPECT_EQ(s, "");
  g.Abort();
  g.Abort();
  EXPECT_TRUE(g.FAbortRequested);
}

struct Overriding : TIFACE_GER {
  int clears = 0;
  void ReadLine(std::string& S) override { S = "T000\r"; }
  void ClearInput() override { ++clears; }
};

// ReadAnswer is not overridden, so "T000\r" can come only through its virtual call to ReadLine.
// Likewise Reset reaches the derived ClearInput once per call, for a negative argument as well as
// a large one.
TEST(IfaceBase, ReadAnswerAndResetDispatchToOverrides) {
  Overriding o;
  TIFACE_GER& g = o;
  std::string s;
  g.ReadAnswer(s);
  EXPECT_EQ(s, "T000\r");
  g.Reset(-7);
  g.Reset(12345);
  EXPECT_EQ(o.clears, 2);
}

// Keeps a copy of the text, so the entries stay valid after the traced string is gone; the sender
// is a plain pointer, used for comparison.
struct Recorder {
  struct Entry {
    TIFACE_GER* sender;
    std::int32_t direction;
    std::string text;
  };
  std::vector<Entry> entries;
  void Trace(TIFACE_GER* sender, std::int32_t direction, const std::string& text) {
    entries.push_back({sender, direction, text});
  }
};

TEST(IfaceBase, DoTraceCallsTheBoundMethodWithSenderDirectionAndText) {
  TIFACE_GER g;
  g.DoTrace(1, "nobody listens");  // unassigned: nothing happens
  Recorder r;
  g.OnTrace = BindEvent(&r, &Recorder::Trace);
  g.DoTrace(1, "?ver\r");
  g.DoTrace(0, "");
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].sender, &g);
  EXPECT_EQ(r.entries[0].direction, 1);
  EXPECT_EQ(r.entries[0].text, "?ver\r");
  EXPECT_EQ(r.entries[1].direction, 0);
  EXPECT_EQ(r.entries[1].text, "");
}

// DoTrace does not catch, so an operation that traces can fail with whatever its handler throws.
TEST(IfaceBase, ExceptionFromTraceHandlerPassesOut) {
  TIFACE_GER g;
  g.OnTrace = [](TIFACE_GER*, std::int32_t, const std::string& text) { throw EWriteIFACE("handler: " + text); };
  try {
    g.DoTrace(0, "x");
    FAIL() << "no exception";
  } catch (const EWriteIFACE& e) {
    EXPECT_EQ(e.Message(), "handler: x");
  }
}

}  // namespace
