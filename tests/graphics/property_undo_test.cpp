// Writing a property as one undoable step: the change notification with the new and the old
// value, undone and redone by the undo module; failed writes record nothing; a graphic outside
// a drawing is written plainly.
#include "undo/undo_fixture.h"

#include <drawbase/property.h>

namespace {

using namespace undotest;

struct Values {
  DWORD id = 0;
  VARIANT now{}, old{};
  int count = 0;
  ~Values() {
    DbVariantClear(&now);
    DbVariantClear(&old);
  }
  static LONG Seen(DWORD, DB_UINT_PTR user, DWORD n, DbnfParam* p, WORD flags) {
    auto* self = reinterpret_cast<Values*>(user);
    if (flags & NFF_REVERSE || n != 5) return 0;
    ++self->count;
    self->id = p[2].var.ulVal;
    DbVariantCopy(&self->now, &p[3].var);
    DbVariantCopy(&self->old, &p[4].var);
    return 0;
  }
};

TEST(PropertyUndo, AChangeIsOneStepWithItsOldValue) {
  TestApp t("property_undo.xml");
  ASSERT_NE(t.drawing, nullptr);
  HGRAPHIC g = NewLine(t.app, 0, 0);
  GraphicAdd(t.root(), g);
  ASSERT_EQ(GraphicSetPenColor(g, 3), 1);
  Values seen;
  void** cookies =
      NotifyEngineAdviseDbNotify(t.drawing, &Values::Seen, reinterpret_cast<DB_UINT_PTR>(&seen), 1, NFE_GRF_PROP_CHANGE);

  LONG colour = 5;
  EXPECT_EQ(GraphicSetPropertyUndo(g, DB_PROP_PEN_COLOR, VT_I4, &colour), 1);
  EXPECT_EQ(GraphicGetPenColor(g), 5);
  ASSERT_EQ(seen.count, 1);
  EXPECT_EQ(seen.id, DWORD(DB_PROP_PEN_COLOR));
  EXPECT_EQ(seen.now.ulVal, 5u);
  EXPECT_EQ(seen.old.ulVal, 3u);
  DWORD depth = 0;
  EXPECT_EQ(UndoRedoIsPossible(t.drawing, 0, &depth), 1);
  EXPECT_EQ(depth, 1u);
  ASSERT_EQ(UndoEngineUndo(t.drawing), 1);
  EXPECT_EQ(GraphicGetPenColor(g), 3);
  ASSERT_EQ(UndoEngineRedo(t.drawing), 1);
  EXPECT_EQ(GraphicGetPenColor(g), 5);

  // A write that fails opens no record and sends nothing: read-only, out of range, unknown
  // entry name.
  LONG id = 9, percent = 101;
  EXPECT_EQ(GraphicSetPropertyUndoEx(g, DB_PROP_DATABASE_ID, VT_I4, &id, 0), 0);
  EXPECT_EQ(GraphicSetPropertyUndoEx(g, 48, VT_I4, &percent, 0), 0);
  EXPECT_EQ(GraphicSetPropertyUndoEx(g, DB_PROP_LAYER, VT_LPSTR, "NoSuchLayer", 0), 0);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(UndoRedoIsPossible(t.drawing, 0, &depth), 1);
  EXPECT_EQ(depth, 1u);

  // A custom property is undone the same way.
  VARIANT weight{};
  weight.vt = VT_R8;
  weight.dblVal = 1.5;
  DWORD custom = GraphicAddProperty(g, "Weight", &weight);
  double heavier = 4.5;
  EXPECT_EQ(GraphicSetPropertyUndo(g, custom, VT_R8, &heavier), 1);
  ASSERT_EQ(UndoEngineUndo(t.drawing), 1);
  VARIANT v{};
  ASSERT_EQ(GraphicGetPropertyEx(g, custom, 0, VT_R8, &v, 0), 1);
  EXPECT_EQ(v.dblVal, 1.5);

  NotifyEngineUnadviseDbNotify(t.drawing, cookies, nullptr, 1, NFE_GRF_PROP_CHANGE);

  // Outside a drawing: a plain write, nothing recorded.
  HGRAPHIC free = NewLine(t.app, 0, 0);
  EXPECT_EQ(GraphicSetPropertyUndo(free, DB_PROP_PEN_COLOR, VT_I4, &colour), 1);
  EXPECT_EQ(GraphicGetPenColor(free), 5);
  GraphicDispose(&free);
}

}  // namespace
