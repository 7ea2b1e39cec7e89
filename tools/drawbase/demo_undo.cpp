// The demo's undo phase: an edit recorded in an undo record, undone and redone through the
// undo module, and the history it left.
#include "demo_undo.h"

#include "progress.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/undo.h>
#include <drawbase/vertex.h>

#include <cstdio>

namespace cli {

// Builds `count` two-vertex lines in rows of 1,000, two units apart, each a diagonal from (x, y)
// to (x + 1, y + 1); for example i = 1,234 gives x = 234 × 2 = 468 and y = `y` + 2. It returns at
// the first graphic that cannot be made, so fewer lines may be added.
void AddLines(AppStruct* app, HGRAPHIC parent, uint64_t count, double y) {
  for (uint64_t i = 0; i < count; ++i) {
    HGRAPHIC g = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
    if (!g) return;
    VertexStruct a{}, b{};
    a.x = double(i % 1000) * 2.0;
    a.y = y + double(i / 1000) * 2.0;
    b.x = a.x + 1.0;
    b.y = a.y + 1.0;
    GraphicVertexAdd(g, &a);
    GraphicVertexAdd(g, &b);
    GraphicAdd(parent, g);
  }
}

uint64_t DeleteChildren(HDRAWING drawing, HGRAPHIC parent, uint64_t count) {
  NotifyRecordScope scope(drawing);
  DbnfParam owner(parent);
  uint64_t done = 0;
  DB_UINT_PTR pos = 0;
  // Stops at `count` or at the end of the children, so it returns less than `count` when `parent`
  // has fewer children.
  for (HGRAPHIC g = GraphicFirst(parent, &pos, 0, 1); g && done < count; g = GraphicNext(parent, &pos, 0, 1)) {
    GraphicSetNormal(g, 0);
    DbnfParam child(g);
    // The deletion notice carries three parameters: the scope's object, the owner and the child.
    DBNF_NOTIFY(0, NFE_DWG_GRF_DELETE, 0, 3, scope.Object(), &owner, &child);
    ++done;
  }
  return done;
}

std::string DemoUndoRedo(AppStruct* app, HDRAWING drawing, std::string* report) {
  HGRAPHIC root = DrawingGetModelRoot(drawing);
  if (!root) return "the drawing has no model root";
  const uint32_t before = GraphicCount(root, 0, 1);
  UndoEngineStartRecord(drawing, "Add and delete");
  AddLines(app, root, 1000, -10000.0);
  uint64_t deleted = DeleteChildren(drawing, root, 1000);
  UndoEngineEndRecord(drawing, 0);
  const uint32_t after = GraphicCount(root, 0, 1);
  // The check allows for deletions that reach the new lines: with 500 graphics before and 1,000
  // deleted, `after` must be 500.
  if (after != before + 1000 - deleted) return "the edit did not change the drawing as made";
  // The edit is checked first, so a missing undo module is reported only after the edit itself has
  // succeeded.
  if (!UndoRedoIsPossible(drawing, 0, nullptr))
    return "nothing to undo: the undo module (" DB_UNDO_MODULE ") is not installed beside the library";
  char prompt[128] = {};
  UndoEngineUndoPrompt(drawing, prompt, sizeof prompt);
  if (!UndoEngineUndo(drawing)) return "the undo was refused";
  if (GraphicCount(root, 0, 1) != before) return "after the undo the drawing does not hold what it held before";
  if (!UndoEngineRedo(drawing)) return "the redo was refused";
  if (GraphicCount(root, 0, 1) != after) return "after the redo the drawing does not hold the edit";
  DWORD records = 0;
  // The history size is read after the redo and goes into the report line.
  DB_UINT_PTR bytes = UndoEngineGetHistoryBytes(drawing, &records);
  char line[256];
  std::snprintf(line, sizeof line, "'%s' (1,000 added, %s deleted) undone and redone; history %s in %u record%s",
                prompt, FormatCount(deleted).c_str(), FormatBytes(double(bytes)).c_str(), records,
                records == 1 ? "" : "s");
  *report = line;
  return "";
}

}  // namespace cli
