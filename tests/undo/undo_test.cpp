// The shipped undo module: edits of every kind the database records, undone and redone and
// compared with snapshots of the drawing; the documented answers to bad requests; two
// applications in one process; undo sinks.
#include "undo/undo_fixture.h"

#include <functional>

namespace {

using namespace undotest;

// Sends NFE_DWG_GRF_DELETE for a graphic switched off in its parent (a host's undoable delete).
void DeleteGraphic(HDRAWING d, HGRAPHIC parent, HGRAPHIC g) {
  // The graphic is switched off before the notification is sent; the replay test later expects the
  // engine to switch it on again when the delete is undone.
  NotifyRecordScope scope(d);
  GraphicSetNormal(g, 0);
  DbnfParam p(parent), c(g);
  // The parent and the child go as the notification's two parameters, parent first, from the
  // object the record scope supplies.
  DBNF_NOTIFY(0, NFE_DWG_GRF_DELETE, 0, 3, scope.Object(), &p, &c);
}

// Walks the children of parent from the first, index steps on, and returns null when index runs
// past the end. Each call starts again at the first child, so after a delete the same index names
// the next graphic.
HGRAPHIC Child(HGRAPHIC parent, int index) {
  DB_UINT_PTR pos = 0;
  HGRAPHIC g = GraphicFirst(parent, &pos, 0, 1);
  while (g && index-- > 0) g = GraphicNext(parent, &pos, 0, 1);
  return g;
}

// One edit of the first test: the title is given to its record and expected back in the undo
// prompt; apply makes the change on the test application.
struct Edit {
  const char* title;
  std::function<void(TestApp&)> apply;
};

// Each edit runs in its own record, and the undo and redo passes below must land exactly on the
// snapshots taken between edits.
TEST(Undo, EveryKindOfEditIsUndoneAndRedoneToTheSnapshots) {
  TestApp t("edits.xml");
  ASSERT_NE(t.drawing, nullptr);
  HDRAWING d = t.drawing;
  // Two groups with three lines each, not recorded: the starting drawing.
  HGRAPHIC groups[2];
  for (int k = 0; k < 2; ++k) {
    // The groups are built before any record starts, so they belong to the starting snapshot and
    // no undo takes them away.
    groups[k] = GraphicNewEx(t.app, 0, DB_GRF_TYPE_GROUP, nullptr, 1);
    GraphicAdd(t.root(), groups[k]);
    for (int i = 0; i < 3; ++i) GraphicAdd(groups[k], NewLine(t.app, 10.0 * k, i, 3));
  }
  HTABLE styles = LineStyleGetHandle(d);
  const double dash[2] = {1.0, -0.5};

  // The lambdas capture groups by reference and call Child when applied, so each edit sees the
  // drawing the earlier edits left. The order matters: "move between parents" finds four children
  // in groups[0] because "add into a group" ran first, and "several kinds" looks up the layer
  // renamed by "layers".
  const std::vector<Edit> edits = {
      {"add", [](TestApp& a) { GraphicAdd(a.root(), NewLine(a.app, 50, 50, 4)); }},
      {"add into a group", [&](TestApp& a) { GraphicInsert(groups[0], Child(groups[0], 0), NewLine(a.app, 7, 7)); }},
      {"delete", [&](TestApp& a) { DeleteGraphic(a.drawing, groups[1], Child(groups[1], 1)); }},
      {"move between parents",
       [&](TestApp&) {
         // GraphicCount is cast to int before subtracting one; with the four children at this
         // point, the last is index 3.
         HGRAPHIC last = Child(groups[0], int(GraphicCount(groups[0], 0, 1)) - 1);
         // The graphic is taken out of groups[0] and the same handle added to groups[1]; both
         // halves fall in one record and undo as one step.
         GraphicDelete(groups[0], last);
         GraphicAdd(groups[1], last);
       }},
      {"layers",
       [&](TestApp& a) {
         // One layer is created, recoloured and renamed, and another created and disposed, all in
         // one record; the name Green is what a later edit looks up.
         DWORD red = LayerNew(a.drawing, u"Red", 1, 0, 0, 0xFF, 1, 0, 0.25, -1);
         LayerSetColor(a.drawing, red, 0x00FF00);
         LayerSetName(a.drawing, red, u"Green");
         DWORD gone = LayerNew(a.drawing, u"Gone", 1, 0, 0, 3, 1, 2, 0.0, -1);
         LayerDispose(a.drawing, gone);
       }},
      {"line styles",
       [&](TestApp&) {
         LONG id = LineStyleNew(styles, u"DASH", 0, 0, 2, dash);
         LineStyleSetFlags(styles, id, 4);
       }},
      {"several kinds in one record",
       [&](TestApp& a) {
         // An add, a host delete and a layer disposal share one record, so one undo must reverse
         // all three.
         HGRAPHIC g = NewLine(a.app, -5, -5);
         GraphicAdd(a.root(), g);
         DeleteGraphic(a.drawing, groups[0], Child(groups[0], 0));
         LayerDispose(a.drawing, LayerGetID(a.drawing, u"Green"));
       }},
  };

  // states[i] is the drawing before edit i and states[i + 1] the drawing after it; seven edits
  // give eight snapshots.
  std::vector<std::string> states{Snapshot(d)};
  for (const Edit& e : edits) {
    // EndRecord with no flags keeps the record and answers 0.
    ASSERT_GE(UndoEngineStartRecord(d, e.title), 1);
    e.apply(t);
    EXPECT_EQ(UndoEngineEndRecord(d, 0), 0);
    states.push_back(Snapshot(d));
    // An edit that changed nothing would let its undo and redo checks pass trivially.
    EXPECT_NE(states.back(), states[states.size() - 2]) << e.title << " changed nothing";
  }
  DWORD depth = 0;
  // Argument 0 asks about undo and 1 about redo; depth receives the number of steps, here one per
  // edit.
  EXPECT_EQ(UndoRedoIsPossible(d, 0, &depth), 1);
  EXPECT_EQ(depth, edits.size());

  // The post-decrement test counts i from the last edit down to 0 without the unsigned index
  // wrapping. The prompt names the record on top, and each undo must give back the snapshot from
  // before that edit.
  for (size_t i = edits.size(); i-- > 0;) {
    char prompt[64] = {};
    UndoEngineUndoPrompt(d, prompt, sizeof prompt);
    EXPECT_EQ(std::string(prompt), std::string("Undo ") + edits[i].title);
    ASSERT_EQ(UndoEngineUndo(d), 1) << edits[i].title;
    EXPECT_EQ(Snapshot(d), states[i]) << "undo of " << edits[i].title;
  }
  EXPECT_EQ(UndoEngineUndo(d), 0) << "nothing left to undo";
  // Redo goes forward in edit order, edit i bringing back states[i + 1].
  for (size_t i = 0; i < edits.size(); ++i) {
    ASSERT_EQ(UndoEngineRedo(d), 1) << edits[i].title;
    EXPECT_EQ(Snapshot(d), states[i + 1]) << "redo of " << edits[i].title;
  }
  EXPECT_EQ(UndoEngineRedo(d), 0) << "nothing left to redo";
  // And back once more: a redone step undoes like a new one.
  for (size_t i = edits.size(); i-- > 0;) ASSERT_EQ(UndoEngineUndo(d), 1);
  EXPECT_EQ(Snapshot(d), states[0]);
}

TEST(Undo, BadRequestsGetTheirDocumentedAnswers) {
  TestApp t("bad.xml");
  HDRAWING d = t.drawing;
  // No history at all.
  EXPECT_EQ(UndoEngineUndo(d), 0);
  EXPECT_EQ(UndoEngineRedo(d), 0);
  EXPECT_EQ(UndoRedoIsPossible(d, 0, nullptr), 0);
  // A null drawing is refused with 0 like an empty history.
  EXPECT_EQ(UndoEngineUndo(nullptr), 0);
  EXPECT_EQ(UndoEngineStartRecord(nullptr, "x"), 0);
  EXPECT_EQ(UndoEngineEndRecord(d, 0), 0) << "no open record";
  // The buffer is filled beforehand so the last check shows the failing prompt and title calls
  // left it untouched.
  char text[32] = "kept";
  EXPECT_EQ(UndoEngineUndoPrompt(d, text, sizeof text), 0);
  EXPECT_EQ(UndoEngineGetRecordTitle(0x1234, text, sizeof text), 0) << "not a record";
  EXPECT_STREQ(text, "kept");

  // One kept step, so the refused undos below have something they could wrongly undo; after_first
  // is the drawing they must leave.
  UndoEngineStartRecord(d, "first");
  GraphicAdd(t.root(), NewLine(t.app, 0, 0));
  UndoEngineEndRecord(d, 0);
  const std::string after_first = Snapshot(d);

  // Undo while a record is open: refused, nothing changes.
  EXPECT_EQ(UndoEngineStartRecord(d, "open"), 1);
  // While a record is open it is the current one; ending it sets the current record back to 0, and
  // since it recorded nothing it adds no step.
  EXPECT_NE(UndoEngineGetCurrentRecord(d), 0u);
  EXPECT_EQ(UndoEngineUndo(d), 0);
  EXPECT_EQ(UndoEngineEndRecord(d, 0), 0);
  EXPECT_EQ(UndoEngineGetCurrentRecord(d), 0u);
  // Undo while the record lock holds: refused; changes made meanwhile are not recorded.
  EXPECT_EQ(UndoEngineLockRecord(d, 1), 1);
  EXPECT_EQ(UndoEngineIsRecordLocked(d), 1);
  EXPECT_EQ(UndoEngineUndo(d), 0);
  EXPECT_EQ(UndoEngineLockRecord(d, 0), 0);
  EXPECT_EQ(UndoEngineLockRecord(d, 0), 0) << "not below 0";
  EXPECT_EQ(Snapshot(d), after_first);

  // Redo after a new edit: the undone step is gone.
  ASSERT_EQ(UndoEngineUndo(d), 1);
  EXPECT_EQ(UndoRedoIsPossible(d, 1, nullptr), 1);
  UndoEngineStartRecord(d, "second");
  GraphicAdd(t.root(), NewLine(t.app, 1, 1));
  UndoEngineEndRecord(d, 0);
  EXPECT_EQ(UndoRedoIsPossible(d, 1, nullptr), 0);
  EXPECT_EQ(UndoEngineRedo(d), 0);

  // A record that recorded nothing is not kept; a discarded one neither.
  DWORD depth = 0;
  // depth is read before and compared after: neither the empty record nor the discarded one adds a
  // step.
  UndoRedoIsPossible(d, 0, &depth);
  UndoEngineStartRecord(d, "empty");
  UndoEngineEndRecord(d, 0);
  UndoEngineStartRecord(d, "dropped");
  GraphicAdd(t.root(), NewLine(t.app, 2, 2));
  UndoEngineEndRecord(d, DB_UNDO_END_DISCARD);
  DWORD now = 0;
  UndoRedoIsPossible(d, 0, &now);
  EXPECT_EQ(now, depth);
}

TEST(Undo, ADisposedDrawingTakesItsHistoryAndANewDrawingHasNone) {
  TestApp t("dispose.xml");
  HDRAWING d = t.drawing;
  UndoEngineStartRecord(d, "add");
  GraphicAdd(t.root(), NewLine(t.app, 0, 0));
  UndoEngineEndRecord(d, 0);
  // After the undo the added graphic lives only in the history, so the history reports bytes that
  // the disposal must free.
  UndoEngineUndo(d);  // the graphic is held by the history, out of the tree
  EXPECT_GT(UndoEngineGetHistoryBytes(d, nullptr), 0u);
  // DrawingDispose takes the handle by address and sets it to null.
  DrawingDispose(&d);
  EXPECT_EQ(d, nullptr);
  // Whatever address the next drawing gets, it starts without history.
  for (int i = 0; i < 4; ++i) {
    // Four drawings in a row, each disposed before the next, so one of them may well get the
    // disposed drawing's address; none may show its steps.
    HDRAWING next = AppDrawingNewEx(t.app, 0, 0, 0, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(UndoRedoIsPossible(next, 0, nullptr), 0);
    EXPECT_EQ(UndoRedoIsPossible(next, 1, nullptr), 0);
    EXPECT_EQ(UndoEngineRedo(next), 0);
    EXPECT_EQ(UndoEngineGetHistoryBytes(next, nullptr), 0u);
    DrawingDispose(&next);
  }
}

TEST(Undo, DisposingOneApplicationLeavesTheOthersUndoWorking) {
  // Runs twice, once disposing the first-made application and once the second-made, each run with
  // its own profile files.
  for (bool first_goes_first : {true, false}) {
    auto* a = new TestApp(first_goes_first ? "two_a.xml" : "two_c.xml");
    auto* b = new TestApp(first_goes_first ? "two_b.xml" : "two_d.xml");
    for (TestApp* x : {a, b}) {
      UndoEngineStartRecord(x->drawing, "add");
      GraphicAdd(x->root(), NewLine(x->app, 0, 0));
      UndoEngineEndRecord(x->drawing, 0);
    }
    // References to the pointers themselves, so setting gone and kept to null below clears a and
    // b.
    TestApp*& gone = first_goes_first ? a : b;
    TestApp*& kept = first_goes_first ? b : a;
    // before is the kept drawing with its add done; undo must change it and redo must bring it
    // back exactly.
    const std::string before = Snapshot(kept->drawing);
    delete gone;
    gone = nullptr;
    ASSERT_EQ(UndoEngineUndo(kept->drawing), 1);
    EXPECT_NE(Snapshot(kept->drawing), before);
    ASSERT_EQ(UndoEngineRedo(kept->drawing), 1);
    EXPECT_EQ(Snapshot(kept->drawing), before);
    delete kept;
    kept = nullptr;
  }
}

TEST(Undo, TheHistoryStaysWithinItsCapOldestStepsFirst) {
  // 64 KiB of history per drawing.
  {
    // The cap is written to the profile before TestApp is created, so it is in place when the
    // application starts.
    HPROFILE p = dbLoadPrivateProfile(0, nullptr, nullptr);
    dbWritePrivateProfileString(p, DB_UNDO_SETTINGS_SECTION, DB_UNDO_SETTINGS_HISTORY_BYTES, "65536");
    dbDisposePrivateProfile(&p);
  }
  TestApp t("capped.xml");
  HDRAWING d = t.drawing;
  // The destructor writes a null value for the setting when the test ends, also when an ASSERT
  // returns early, so later tests do not run under the 64 KiB cap.
  struct Uncap {
    ~Uncap() {
      HPROFILE p = dbLoadPrivateProfile(0, nullptr, nullptr);
      dbWritePrivateProfileString(p, DB_UNDO_SETTINGS_SECTION, DB_UNDO_SETTINGS_HISTORY_BYTES, nullptr);
      dbDisposePrivateProfile(&p);
    }
  } uncap;
  // 200 records of five adds each; after every record the history must be at or below 65536 bytes,
  // so older records have to go as new ones arrive.
  for (int i = 0; i < 200; ++i) {
    UndoEngineStartRecord(d, "add");
    for (int k = 0; k < 5; ++k) GraphicAdd(t.root(), NewLine(t.app, i, k));
    UndoEngineEndRecord(d, 0);
    EXPECT_LE(UndoEngineGetHistoryBytes(d, nullptr), 65536u);
  }
  DWORD depth = 0;
  ASSERT_EQ(UndoRedoIsPossible(d, 0, &depth), 1);
  EXPECT_LT(depth, 200u) << "the oldest records went";
  // before counts all 1000 lines. Undoing the depth kept records removes five each, so with depth
  // 150 the count drops by 750, and the lines of the 50 dropped records stay.
  const uint32_t before = GraphicCount(t.root(), 0, 1);
  // Every record that is kept undoes; the dropped ones stay done.
  for (DWORD i = 0; i < depth; ++i) ASSERT_EQ(UndoEngineUndo(d), 1);
  EXPECT_EQ(GraphicCount(t.root(), 0, 1), before - 5 * depth);
  EXPECT_EQ(UndoEngineUndo(d), 0);
}

// A sink that counts its calls and its destruction.
struct CountingSink : CUndoNotifySinkBase {
  // The counters live with the caller, so they can still be read after the history has destroyed
  // the sink.
  int* undos;
  int* redos;
  int* gone;
  CountingSink(int* u, int* r, int* g) : undos(u), redos(r), gone(g) {}
  ~CountingSink() override { ++*gone; }
  HRESULT Undo() override {
    ++*undos;
    return 0;
  }
  HRESULT Redo() override {
    ++*redos;
    return 0;
  }
};

TEST(Undo, SinksAreKeptWithTheirRecordAndReleasedWithIt) {
  TestApp t("sinks.xml");
  HDRAWING d = t.drawing;
  int undos = 0, redos = 0, gone = 0;
  auto* sink = new CountingSink(&undos, &redos, &gone);
  // got starts non-null so the test can see a refused query writing null.
  void* got = reinterpret_cast<void*>(1);
  EXPECT_EQ(sink->QueryInterface(IID_IDbDispatch, &got), DB_E_NOINTERFACE);
  EXPECT_EQ(got, nullptr);
  ASSERT_EQ(sink->QueryInterface(IID_IUndoNotifySink, &got), DB_S_OK);
  EXPECT_EQ(got, static_cast<IUndoNotifySink*>(sink));
  // The operation holds the reference it took for its own duration.
  UndoEngineStartRecord(d, "external");
  {
    NotifyRecordScope scope(d);
    // The open record takes a reference to the sink; the scope around the send only covers the
    // notification.
    UndoNotifySinkSend(d, sink);
  }
  UndoEngineEndRecord(d, 0);
  // Release answers the count left: 1 means the record still holds its reference, and the sink
  // lives on.
  EXPECT_EQ(sink->Release(), 1u) << "the history holds the other reference";
  EXPECT_EQ(gone, 0);
  ASSERT_EQ(UndoEngineUndo(d), 1);
  EXPECT_EQ(undos, 1);
  ASSERT_EQ(UndoEngineRedo(d), 1);
  EXPECT_EQ(redos, 1);
  // A new record after an undo drops the undone one with its sink.
  UndoEngineUndo(d);
  UndoEngineStartRecord(d, "other");
  GraphicAdd(t.root(), NewLine(t.app, 0, 0));
  UndoEngineEndRecord(d, 0);
  // Dropping the undone record destroys the sink, without the test releasing it again.
  EXPECT_EQ(gone, 1);
}

TEST(Undo, ReplaysAreFlaggedAndNotRecordedAgain) {
  TestApp t("replay.xml");
  HDRAWING d = t.drawing;
  // Each CodeCounter counts notifications of one code on d; deleted also counts deliveries in
  // reverse mode.
  CodeCounter before(d, NFE_DWG_BEFOREUNDOREDO), after(d, NFE_DWG_AFTERUNDOREDO), deleted(d, NFE_DWG_GRF_DELETE);
  HGRAPHIC g = NewLine(t.app, 0, 0);
  // The add happens outside any record, so the only step is the delete.
  GraphicAdd(t.root(), g);
  UndoEngineStartRecord(d, "delete");
  DeleteGraphic(d, t.root(), g);
  UndoEngineEndRecord(d, 0);
  EXPECT_EQ(deleted.count, 1);
  // exercise is preset to 7 so the call is seen writing 0 outside a replay.
  int exercise = 7;
  EXPECT_EQ(UndoEngineIsExercise(d, &exercise), 0);
  EXPECT_EQ(exercise, 0);
  ASSERT_EQ(UndoEngineUndo(d), 1);
  // Undo delivers the delete notification a second time, flagged reversed, inside one before and
  // after pair.
  EXPECT_EQ(deleted.count, 2);
  EXPECT_EQ(deleted.reversed, 1) << "the replay is delivered in reverse mode";
  EXPECT_EQ(before.count, 1);
  EXPECT_EQ(after.count, 1);
  EXPECT_EQ(prGraphicGetFlags(g) & 1u, 1u) << "the engine switched the graphic on again";
  // depth is preset to 9 so the call is seen writing 0.
  DWORD depth = 9;
  UndoRedoIsPossible(d, 0, &depth);
  EXPECT_EQ(depth, 0u) << "the replay was not recorded as a new step";
}

}  // namespace

namespace {

using namespace undotest;

// A layer filter's whole state, as text.
std::string FilterState(HDRAWING d, const char16_t* name) {
  // Answers "none" when no filter has the name; otherwise flags, the parent's full name and the
  // query, joined in one text.
  DWORD id = LayersFilterFind(d, name);
  if (!id) return "none";
  WORD flags = 0;
  DWORD parent = 0;
  LayersFilterGetData(d, id, &flags, &parent);
  // full stays all zeros when there is no parent, giving an empty parent part.
  WCHAR full[256] = {};
  if (parent) LayersFilterGetFullName(d, parent, full, 256);
  const WCHAR* query = LayersFilterGetWildCardPtr(d, id);
  std::u16string q = query ? query : u"";
  // Each UTF-16 unit is narrowed to one char, which keeps the ASCII names used here readable.
  return "flags " + std::to_string(flags) + " parent " + std::string(full, full + std::char_traits<char16_t>::length(full)) +
         " query " + std::string(q.begin(), q.end());
}

TEST(UndoSinks, ALayerFilterDeletedAndUndoneComesBackWhole) {
  TestApp t("filters.xml");
  HDRAWING d = t.drawing;
  ASSERT_NE(LayersFilterTableNew(d), nullptr);
  DWORD parent = LayersFilterNew(d, u"Walls", u"W*", 1, 0, 1, 0);
  DWORD child = LayersFilterNew(d, u"Outer", u"W-OUT*", 5, parent, 1, 0);
  ASSERT_NE(child, 0u);
  // whole is the child filter as first built; every step must undo back to it.
  const std::string whole = FilterState(d, u"Outer");

  // before_name finds the filter before the step and after_name after it; they differ only for the
  // rename.
  struct Step {
    const char* what;
    std::function<void()> act;
    const char16_t* before_name;
    const char16_t* after_name;
  };
  const std::vector<Step> steps = {
      {"delete", [&] { LayersFilterDispose(d, LayersFilterFind(d, u"Outer"), 1, 1); }, u"Outer", u"Outer"},
      {"rename", [&] { LayersFilterSetName(d, LayersFilterFind(d, u"Outer"), u"Exterior", 1, 1); }, u"Outer", u"Exterior"},
      {"change", [&] { LayersFilterSetData(d, LayersFilterFind(d, u"Outer"), 9, 0, 1, 1); }, u"Outer", u"Outer"},
      {"query", [&] { LayersFilterSetWildCardPtr(d, LayersFilterFind(d, u"Outer"), u"X*", 1, 1); }, u"Outer", u"Outer"},
  };
  // Each step is done, undone, redone and undone again, so the next step starts from the original
  // filter.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    UndoEngineStartRecord(d, s.what);
    s.act();
    UndoEngineEndRecord(d, 0);
    const std::string done = FilterState(d, s.after_name);
    // Both lookups are joined: a delete gives "none" twice and a rename "none" plus the new state,
    // while a step that changed nothing would give whole twice.
    EXPECT_NE(FilterState(d, s.before_name) + done, whole + whole) << "the action changed nothing";
    ASSERT_EQ(UndoEngineUndo(d), 1);
    EXPECT_EQ(FilterState(d, u"Outer"), whole);
    ASSERT_EQ(UndoEngineRedo(d), 1);
    // Redo must bring back exactly the state the step first made, under its new name.
    EXPECT_EQ(FilterState(d, s.after_name), done);
    ASSERT_EQ(UndoEngineUndo(d), 1);
    EXPECT_EQ(FilterState(d, u"Outer"), whole);
  }
  // An addition recorded for undo goes again on undo and comes back on redo.
  UndoEngineStartRecord(d, "add");
  LayersFilterNew(d, u"Doors", u"D*", 2, parent, 1, 1);
  UndoEngineEndRecord(d, 0);
  const std::string added = FilterState(d, u"Doors");
  ASSERT_EQ(UndoEngineUndo(d), 1);
  // Undo removes the added filter, so the lookup finds nothing.
  EXPECT_EQ(FilterState(d, u"Doors"), "none");
  ASSERT_EQ(UndoEngineRedo(d), 1);
  EXPECT_EQ(FilterState(d, u"Doors"), added);
}

}  // namespace
