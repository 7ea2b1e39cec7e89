// White-box tests of the engine: the reversal applied in reverse mode through the graphic
// module's hooks, disposal after the record's copies are gone, the absent engine, the trace.
#include <drawbase/dbnfapi.h>
#include <drawbase/graphic.h>
#include <gtest/gtest.h>

#include "notify/engine.h"
#include "foundation/peers.h"
#include "foundation/seam.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace drawbase::notify;
using drawbase::seam::GraphicReversal;

// Only the address of kDrawing is used, as the drawing identity D that every record and
// subscription in this file is keyed on; its int value is never read.
int kDrawing;
const void* const D = &kDrawing;

// Collects what the reversal hooks are asked to do, in call order, so a test can compare it as one
// sequence with the subscriber's line. `single` is the answer single_reference gives, and
// refs_at_dispose starts at 0xFFFF so a dispose that never ran cannot be mistaken for one that saw
// zero references.
struct HookLog {
  std::vector<std::string> calls;
  bool single = true;
  GraphicStruct* graphic = nullptr;
  uint16_t refs_at_dispose = 0xFFFF;
  // Filled with DbVariantCopy by set_property, so it owns its string and TearDown has to clear it.
  DbVariant restored{};
  // Element 15 of the last matrix passed to transform or set_matrix; kMatrix has 2 there.
  double matrix15 = 0;
  double xyz[3] = {0, 0, 0};
};
// The hooks are captureless lambdas stored as plain function pointers, so this global is their
// only way to reach the current test's log; it is valid only between SetUp and TearDown.
HookLog* g_log = nullptr;

// Every hook only appends a line to the log and records its argument, so no real graphic is
// touched and the test sees which reversal was chosen.
GraphicReversal MakeHooks() {
  GraphicReversal h{};
  h.single_reference = [](void* drawing, GraphicStruct*) {
    // Also checks that the engine passes the record's drawing, not some other object, when it asks
    // whether the graphic is held once.
    EXPECT_EQ(drawing, D);
    return int(g_log->single);
  };
  h.dispose = [](GraphicStruct* g) {
    g_log->calls.push_back("dispose");
    // Reads notify_refs at the moment of disposal so a test can prove the hook waited until the
    // last counted copy was gone.
    g_log->refs_at_dispose = g->notify_refs;
  };
  h.set_normal = [](GraphicStruct*, int on) { g_log->calls.push_back("normal " + std::to_string(on)); };
  h.delete_property = [](GraphicStruct*, DWORD id) {
    g_log->calls.push_back("delete property " + std::to_string(id));
  };
  h.set_property = [](GraphicStruct*, DWORD id, const VARIANT* value) {
    g_log->calls.push_back("set property " + std::to_string(id));
    DbVariantCopy(&g_log->restored, value);
  };
  h.transform = [](void*, GraphicStruct*, const double* m) {
    g_log->calls.push_back("transform");
    g_log->matrix15 = m[15];
  };
  h.set_matrix = [](GraphicStruct*, const double* m) {
    g_log->calls.push_back("set matrix");
    g_log->matrix15 = m[15];
  };
  h.set_reference_point = [](GraphicStruct*, const double* xyz) {
    // A null point is logged under its own text, so the case whose only cell is the graphic can be
    // told apart from one with coordinates.
    g_log->calls.push_back(xyz ? "reference point" : "no reference point");
    if (xyz) std::memcpy(g_log->xyz, xyz, sizeof g_log->xyz);
  };
  return h;
}

// The masked reverse flag is printed as a number, so the tests expect "… 1" when the record was
// replayed in reverse and "… 0" when it was not.
LONG Subscriber(DWORD code, DB_UINT_PTR, DWORD, DbnfParam*, WORD flags) {
  g_log->calls.push_back("subscriber " + std::to_string(code) + " " + std::to_string(flags & NFF_REVERSE));
  return 0;
}

class Reversal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing leaves notify_refs at 0 before any cell counts the graphic; only the mark is set.
    std::memset(&graphic_, 0, sizeof graphic_);
    graphic_.mark = DB_MARK_GRAPHIC;
    g_log = &log_;
    // g_log is set before the hooks are swapped in, so any hook call already finds this test's
    // log.
    hooks_.emplace(MakeHooks());
  }
  void TearDown() override {
    // The hook swap is undone first, then each subscription is unadvised with the single code it
    // was advised under.
    hooks_.reset();
    for (auto& [code, cookies] : cookies_) NotifyEngineUnadviseDbNotify(D, cookies, nullptr, 1, code);
    DbVariantClear(&log_.restored);
    g_log = nullptr;
  }
  void Subscribe(DWORD code) {
    // The code is kept next to its cookie array because unadvising needs the same code list that
    // advising used.
    cookies_.emplace_back(code, NotifyEngineAdviseDbNotify(D, &Subscriber, 0, 1, code));
  }
  // Sends `params` (after the drawing) into a record closed in reverse mode.
  void Replay(DWORD code, std::vector<DbnfParam*> params) {
    // The scope opens the record and reverse mode is set before anything is sent; the record
    // closes when the scope ends on leaving this function, after NotifyArray has returned.
    NotifyRecordScope scope(D);
    scope.SetReverse(1);
    // The record's object cell becomes parameter 0, so the count sent is one more than the cells
    // the case supplies: two case cells give 3.
    params.insert(params.begin(), scope.Object());
    auto& engine = *TheEngine();
    engine.NotifyArray(0, code, 0, DWORD(params.size()), params.data());
  }

  GraphicStruct graphic_;
  HookLog log_;
  // Held in an optional so the swap starts only after g_log is set and can be ended explicitly in
  // TearDown rather than at member destruction.
  std::optional<drawbase::seam::Swap<GraphicReversal>> hooks_;
  std::vector<std::pair<DWORD, void**>> cookies_;
};

// `params` builds the cells and hands their ownership to the vector it is given; `single` is what
// the single-reference hook answers; `expected` lists only the hook calls that must follow the
// subscriber's line.
struct ReversalCase {
  const char* name;
  DWORD code;
  std::function<std::vector<DbnfParam*>(GraphicStruct*, std::vector<std::unique_ptr<DbnfParam>>&)> params;
  bool single;
  std::vector<std::string> expected;  // after the subscriber
};

class ReversalTable : public Reversal, public ::testing::WithParamInterface<ReversalCase> {};

// Moves ownership of each raw cell into `keep` so the cells are freed at the end of the test, and
// returns the same pointers in order for Replay.
std::vector<DbnfParam*> Keep(std::vector<std::unique_ptr<DbnfParam>>& keep,
                             std::vector<DbnfParam*> cells) {
  for (DbnfParam* c : cells) keep.emplace_back(c);
  return cells;
}

TEST_P(ReversalTable, RunsAfterTheSubscribers) {
  const ReversalCase& c = GetParam();
  log_.single = c.single;
  Subscribe(c.code);
  std::vector<std::unique_ptr<DbnfParam>> keep;
  // keep is declared before the call, so the cells stay alive until Replay's record scope has
  // closed and delivered them.
  Replay(c.code, c.params(&graphic_, keep));
  std::vector<std::string> expected{"subscriber " + std::to_string(c.code) + " 1"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  // The whole sequence is compared, so an empty `expected` means no hook ran at all and any hook
  // running before the subscriber fails.
  EXPECT_EQ(log_.calls, expected);
}

// A 4×4 matrix whose last element, 2, is what the hooks copy into matrix15.
const double kMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 2};

INSTANTIATE_TEST_SUITE_P(
    Codes, ReversalTable,
    ::testing::Values(
        ReversalCase{"add_single_disposed", NFE_DWG_GRF_ADD,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(), new DbnfParam(g)}); },
                     true, {"dispose"}},
        ReversalCase{"add_shared_not_normal", NFE_DWG_GRF_ADD,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(), new DbnfParam(g)}); },
                     false, {"normal 0"}},
        ReversalCase{"explode_add", NFE_DWG_VIEWPORT_EXPLODE_GRF_ADD,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(), new DbnfParam(g)}); },
                     false, {"normal 0"}},
        ReversalCase{"delete_normal_again", NFE_DWG_GRF_DELETE,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(), new DbnfParam(g)}); },
                     true, {"normal 1"}},
        ReversalCase{"layer_delete", NFE_LYR_GRF_DELETE,
                     [](GraphicStruct* g, auto& k) {
                       // A layer deletion carries an extra cell, 3u, after the graphic and is
                       // still undone by making the graphic normal again.
                       return Keep(k, {new DbnfParam(), new DbnfParam(g), new DbnfParam(3u)});
                     },
                     true, {"normal 1"}},
        ReversalCase{"property_added", NFE_GRF_PROP_ADD,
                     [](GraphicStruct* g, auto& k) {
                       // Graphic, property id 4000 and its value; the case below drops the value
                       // and expects no hook call, so the property is only deleted with this full
                       // cell list.
                       return Keep(k, {new DbnfParam(g), new DbnfParam(4000u), new DbnfParam(1.0)});
                     },
                     true, {"delete property 4000"}},
        ReversalCase{"property_added_wrong_count", NFE_GRF_PROP_ADD,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(g), new DbnfParam(4000u)}); },
                     true, {}},
        ReversalCase{"property_changed", NFE_GRF_PROP_CHANGE,
                     [](GraphicStruct* g, auto& k) {
                       // The new value comes before the old one; the test further down checks that
                       // the fourth cell, "old", is what gets restored.
                       return Keep(k, {new DbnfParam(g), new DbnfParam(12u), new DbnfParam("new"),
                                       new DbnfParam("old")});
                     },
                     true, {"set property 12"}},
        ReversalCase{"transform_fixed", NFE_GRF_TFM_CSFIX,
                     [](GraphicStruct* g, auto& k) {
                       // The fixed-coordinate transform goes to the transform hook, which also
                       // receives the drawing, while the plain NFE_GRF_TFM_CS case below goes to
                       // set_matrix.
                       return Keep(k, {new DbnfParam(g), new DbnfParam(DbnfMatrix{kMatrix})});
                     },
                     true, {"transform"}},
        ReversalCase{"matrix", NFE_GRF_TFM_CS,
                     [](GraphicStruct* g, auto& k) {
                       return Keep(k, {new DbnfParam(g), new DbnfParam(DbnfMatrix{kMatrix})});
                     },
                     true, {"set matrix"}},
        ReversalCase{"reference_point", NFE_GRF_RPT_CHANGE,
                     [](GraphicStruct* g, auto& k) {
                       // Three doubles after the graphic are passed on as the x, y and z of the
                       // point; with the graphic alone the hook gets a null point.
                       return Keep(k, {new DbnfParam(g), new DbnfParam(1.0), new DbnfParam(2.0),
                                       new DbnfParam(3.0)});
                     },
                     true, {"reference point"}},
        ReversalCase{"no_reference_point", NFE_GRF_RPT_CHANGE,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(g)}); }, true,
                     {"no reference point"}},
        ReversalCase{"other_codes_untouched", NFE_GRF_CHANGE,
                     [](GraphicStruct* g, auto& k) { return Keep(k, {new DbnfParam(g)}); }, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that the value given to set_property is the last cell, "old", and not the new value; the
// restored copy is a BSTR compared as UTF-16.
TEST_F(Reversal, PropertyChangeRestoresTheOldValue) {
  Subscribe(NFE_GRF_PROP_CHANGE);
  DbnfParam g(&graphic_), id(12u), now("new"), old("old");
  Replay(NFE_GRF_PROP_CHANGE, {&g, &id, &now, &old});
  ASSERT_EQ(log_.restored.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(log_.restored.bstrVal), u"old");
}

// Two additions of the same graphic and one drawing modification go into a single reverse record;
// the subscriber sees all three before the graphic is disposed, and disposed only once.
TEST_F(Reversal, AddedGraphicIsDisposedOnlyAfterTheRecordReleasedItsCopies) {
  Subscribe(NFE_DWG_GRF_ADD);
  Subscribe(NFE_DWG_MODIFIED);
  {
    NotifyRecordScope scope(D);
    scope.SetReverse(1);
    DbnfParam parent, added(&graphic_);
    // The same graphic twice in one record: disposed once.
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_GRF_ADD, 0, 3, scope.Object(), &parent, &added);
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_GRF_ADD, 0, 3, scope.Object(), &parent, &added);
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, 0, 1, scope.Object());
    // 3 = the caller's `added` cell plus one queued copy per addition; the parent and scope cells
    // do not name the graphic and are not counted.
    EXPECT_EQ(graphic_.notify_refs, 3u);
    // The caller's own cell goes before the scope closes, as a caller that disposes must do.
  }
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"subscriber 29 1", "subscriber 29 1",
                                                  "subscriber 18 1", "dispose"}));
  // Zero at disposal shows the hook ran only after the caller's cell and both record copies had
  // been released.
  EXPECT_EQ(log_.refs_at_dispose, 0u);
}

// Without any subscriber for the code, replaying in reverse calls none of the hooks.
TEST_F(Reversal, NoSubscribersNoReversal) {
  DbnfParam g(&graphic_), m(DbnfMatrix{kMatrix});
  Replay(NFE_GRF_TFM_CS, {&g, &m});
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(Reversal, ImmediateDeliveryIsNeverReversed) {
  Subscribe(NFE_GRF_TFM_CS);
  DbnfParam d(D), g(&graphic_), m(DbnfMatrix{kMatrix});
  // Sent with mode 1 and outside any record: the subscriber gets it with the reverse bit clear and
  // no hook follows.
  NotifyEngineNotify(0, __FILE__, __LINE__, NFE_GRF_TFM_CS, 1, 3, &d, &g, &m);
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"subscriber 43 0"}));
}

// With the engine destroyed, every entry point answers null or zero and Notify does nothing, while
// Unadvise still frees the cookie array it is handed. The array that a live engine returns stays
// the caller's: it is disposed here after the engine holding it was destroyed with it still
// subscribed. The final CreateEngine leaves an engine for later tests.
TEST(EngineLifetime, AbsentEngineAnswersZeroAndStillReleasesCookies) {
  int subscriber = 0;
  DestroyEngine();
  EXPECT_EQ(TheEngine(), nullptr);
  EXPECT_EQ(NotifyEngineAdviseDbNotify(D, &Subscriber, 0, 1, 5u), nullptr);
  EXPECT_EQ(NotifyEngineOpenNotifyRecord(D, 1), 0);
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(D, 0), 0);
  EXPECT_EQ(NotifyEngineLockNotifyRecord(D, 1), 0);
  EXPECT_EQ(NotifyEngineGetCurrentPriority(), 0);
  DbnfParam d(D);
  NotifyEngineNotify(0, __FILE__, __LINE__, 5, 0, 1, &d);
  NotifyEngineUnadviseDbNotify(D, static_cast<void**>(DBAPINewEx(8)), nullptr, 1, 5u);
  CreateEngine();
  ASSERT_NE(TheEngine(), nullptr);
  // The local int's address serves as a second object, distinct from D.
  void** cookies = NotifyEngineAdviseDbNotify(&subscriber, &Subscriber, 0, 1, 5u);
  EXPECT_NE(cookies, nullptr);
  // Destroying the engine with subscriptions and an open record releases them.
  NotifyEngineOpenNotifyRecord(&subscriber, 1);
  DbnfParam s(static_cast<const void*>(&subscriber)), text("queued");
  NotifyEngineNotify(0, __FILE__, __LINE__, 5, 0, 2, &s, &text);
  DestroyEngine();
  CreateEngine();
  DBAPIDisposeEx(cookies);
}

// Two records opened one after the other get increasing sequence numbers; closing both leaves no
// open record.
TEST(EngineRecords, SequenceNumbersIncrease) {
  int a = 0, b = 0;
  NotifyEngineOpenNotifyRecord(&a, 1);
  NotifyEngineOpenNotifyRecord(&b, 1);
  const NotifyRecord* ra = TheEngine()->OpenRecord(&a);
  const NotifyRecord* rb = TheEngine()->OpenRecord(&b);
  ASSERT_TRUE(ra && rb);
  EXPECT_LT(ra->sequence, rb->sequence);
  NotifyEngineCloseNotifyRecord(&a, 0);
  NotifyEngineCloseNotifyRecord(&b, 0);
  EXPECT_EQ(TheEngine()->OpenRecordCount(), 0u);
}

// Tracing needs both debug globals and the trace switch; all three are put back right after the
// capture so later tests run as before. Code 200 has no name and is printed as NFE_UNKNOWN, and
// the assert-message code is not traced at all.
TEST(EngineTrace, WritesCodeNameFileAndLineExceptForAssertMessages) {
  int saved[2] = {g_bZRDebugEnable, g_bZRRWDebugEnable};
  g_bZRDebugEnable = g_bZRRWDebugEnable = 1;
  SetTraceNotify(true);
  DbnfParam d(D);
  ::testing::internal::CaptureStderr();
  NotifyEngineNotify(0, "layer.cpp", 321, NFE_TBL_PROP_ADD, 0, 1, &d);
  NotifyEngineNotify(0, "assert.cpp", 1, NFE_APP_ASSERT_MSG, 0, 1, &d);
  NotifyEngineNotify(0, "x.cpp", 2, 200, 0, 1, &d);
  std::string out = ::testing::internal::GetCapturedStderr();
  SetTraceNotify(false);
  g_bZRDebugEnable = saved[0];
  g_bZRRWDebugEnable = saved[1];
  // The code name is padded to one fixed width before the file and line, as both expected strings
  // show.
  EXPECT_NE(out.find("NFE_TBL_PROP_ADD                , layer.cpp, 321"), std::string::npos) << out;
  EXPECT_EQ(out.find("assert.cpp"), std::string::npos);
  EXPECT_NE(out.find("NFE_UNKNOWN                     , x.cpp, 2"), std::string::npos);
}

}  // namespace
