// What travels with a print space: its paper settings (the print-space variables, copied
// between table 0 and the print space's own table when the active print space changes), its
// backgrounds, and whole copies of a print space (its settings and its root's graphics).
#include "app/print_spaces.h"

#include "app/app_state.h"
#include "app/records.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/maps.h>
#include <drawbase/printspace.h>
#include <drawbase/vertex.h>

#include <cstring>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::app {

namespace {

constexpr uint32_t kVarModelBackground = 20390;
constexpr uint32_t kVarPaperBackground = 20391;
constexpr uint32_t kFirstMargin = 20586;  // left, top, right, bottom
constexpr uint32_t kLastMargin = 20589;
constexpr uint32_t kAllVertices = 0xFFFFFFFFu;

// The print-space variables, in the order they are copied: scale, factors, print viewport,
// paper size, printer, paper units, limits, margins, precision, scale system, units, grid type,
// the three grid groups with "$GRIDS", the blueprint style table, the paper background.
constexpr uint32_t kVariables[] = {
    20640, 20478, 20738, 20739, 20740, 20741, 20591, 20590, 20845, 20532, 20533, 20534,
    20574, 20575, 20586, 20587, 20588, 20589, 20418, 20535, 20419, 20420, 20599,
    // orthogonal grid
    20602, 20603, 20605, 20606, 20607, 20608, 20604, 20611, 20612, 20610, 20609, 20601, 20600,
    // isometric grid
    20628, 20629, 20631, 20632, 20633, 20634, 20630, 20637, 20638, 20636, 20635, 20627, 20626,
    // polar grid
    20615, 20616, 20618, 20619, 20620, 20621, 20617, 20624, 20625, 20623, 20622, 20614, 20613,
    20598, 20408, 20391};

HTABLE Defaults(DrawingStruct* d) { return static_cast<HTABLE>(d->tables[DB_DWG_TABLE_DEFAULTS]); }

bool IsMargin(uint32_t id) { return id >= kFirstMargin && id <= kLastMargin; }

// Clears a variable of `t` (its value goes, the variable stays).
void ClearVariable(HTABLE t, uint32_t id) {
  if (!IsTableEntryExists(t, id)) return;
  void* old = TableEntryGetData(t, id, nullptr);
  if (!old) return;
  TableEntrySetData(t, id, nullptr, 0);
  DBAPIDisposeEx(old);
}

void CopyVariable(HTABLE from, HTABLE to, uint32_t id) {
  BOOL wide = 0;
  void* data = IsTableEntryExists(from, id) ? TableEntryGetData(from, id, &wide) : nullptr;
  if (IsMargin(id)) {
    double v = 0;
    if (!data || !TableGetNumericVar(from, id, &v) || v < 0) {
      TableSetStringVar(to, id, "0");
      return;
    }
  }
  if (!data) {
    ClearVariable(to, id);
    return;
  }
  if (wide) TableSetStringVar_w(to, id, static_cast<const WCHAR*>(data));
  else TableSetStringVar(to, id, static_cast<const char*>(data));
}

// The drawing the background functions use: the given one, else the first drawing of the
// current application.
DrawingStruct* BackgroundDrawing(DrawingStruct* drawing) {
  if (drawing) return LiveDrawing(drawing);
  AppPin pin = AppPin::Current();
  return pin ? pin.get()->first_drawing : nullptr;
}

uint32_t ReadColour(HTABLE t, uint32_t id) {
  LONG v = 0;
  if (t && IsTableEntryExists(t, id) && TableEntryGetData(t, id, nullptr) && TableGetIntVar(t, id, &v))
    return uint32_t(v);
  return DB_BACKGROUND_DEFAULT;
}

int WriteColour(HTABLE t, uint32_t id, uint32_t colour) {
  return t ? TableSetIntVar(t, id, LONG(colour)) : 0;
}

// Pairs a copied subtree with its source in the regulating maps (source identifier to copy
// identifier), giving the copy's vertices fresh identifiers paired the same way, so that
// references between the copied graphics can follow the copy.
void Pair(DrawingStruct* d, CZrwMap* graphics, CZrwMap* vertices, GraphicStruct* src, GraphicStruct* copy) {
  struct Step {
    GraphicStruct* src;
    GraphicStruct* copy;
  };
  std::vector<Step> stack{{src, copy}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    if (GraphicGetID(s.src) && GraphicGetID(s.copy))
      graphics->SetAt(GraphicGetID(s.src), reinterpret_cast<void*>(uintptr_t(GraphicGetID(s.copy))));
    if (prGraphicGetFlags(s.src) & DB_GRF_VERTEX_IDS) {
      DB_UINT_PTR ps = 0, pc = 0;
      VertexStruct* vs = GraphicVertexFirst(s.src, &ps, 0, kAllVertices);
      VertexStruct* vc = GraphicVertexFirst(s.copy, &pc, 0, kAllVertices);
      bool fresh = false;
      for (; vs && vc; vs = GraphicVertexNext(s.src, &ps, 0, kAllVertices), vc = GraphicVertexNext(s.copy, &pc, 0, kAllVertices)) {
        if (!vs->id) continue;
        if (!vc->id) {
          vc->id = DrawingGetNextVertexID(d, 1);
          fresh = true;
        }
        vertices->SetAt(vs->id, reinterpret_cast<void*>(uintptr_t(vc->id)));
      }
      if (vs || vc) DB_TRACE("Wrong vertices number");
      if (fresh) {
        prGraphicSetFlags(s.copy, prGraphicGetFlags(s.copy) | DB_GRF_VERTEX_IDS);
        DrawingMapAddGraphicVertices(d, s.copy);
      }
    }
    DB_UINT_PTR ps = 0, pc = 0;
    GraphicStruct* cs = GraphicFirst(s.src, &ps, 0, DB_GRF_NORMAL);
    GraphicStruct* cc = GraphicFirst(s.copy, &pc, 0, DB_GRF_NORMAL);
    for (; cs && cc; cs = GraphicNext(s.src, &ps, 0, DB_GRF_NORMAL), cc = GraphicNext(s.copy, &pc, 0, DB_GRF_NORMAL))
      stack.push_back({cs, cc});
    if (cs || cc) DB_TRACE("Wrong childs number");
  }
}

// Copies print space `source_id` of `source` into a new print space `name` of `target`; 0 when
// the name is taken or a part cannot be made (nothing is left behind then).
uint32_t Duplicate(DrawingStruct* source, uint32_t source_id, DrawingStruct* target, const WCHAR* name) {
  PrintSpaceRecord* src = PrintSpaceOf(source, source_id);
  if (!src || PrintSpaceKey(name).empty()) return 0;
  if (DrawingGetPrintSpaceID(target, name)) {
    DB_TRACE("DrawingDuplicatePrintSpace: the name is taken");
    return 0;
  }
  bool existed = false;
  uint32_t id = MakePrintSpace(target, name, nullptr, nullptr, 0, &existed, true);
  if (!id || existed) return 0;
  PrintSpaceRecord* copy = PrintSpaceOf(target, id);
  // The source's live settings: table 0 while it is its drawing's active print space.
  DrawingCopyPrintSpaceVariables(target, LiveSettingsOf(source, source_id), copy->settings, 1);
  CZrwMap* graphics = DrawingGetRegulatingMap(target, nullptr, 0);
  CZrwMap* vertices = DrawingGetVertexRegulatingMap(target, nullptr, 0);
  if (graphics) graphics->RemoveAll(0);
  if (vertices) vertices->RemoveAll(0);
  bool ok = true;
  if (src->root) {
    DB_UINT_PTR pos = 0;
    for (GraphicStruct* c = GraphicFirst(src->root, &pos, 0, DB_GRF_NORMAL); c && ok;
         c = GraphicNext(src->root, &pos, 0, DB_GRF_NORMAL)) {
      GraphicStruct* made = GraphicCopyEx(c, nullptr, nullptr, 5);
      if (!made || !GraphicAdd(copy->root, made)) {
        if (made) GraphicDispose(&made);
        ok = false;
        break;
      }
      if (graphics && vertices) Pair(target, graphics, vertices, c, made);
    }
  }
  if (!ok) {
    HTABLE t = PrintSpaceTable(target);
    TableEntrySetData(t, id, nullptr, 0);
    TableEntryDelete(t, id, 0);
    if (copy->root) GraphicDumpAll(&copy->root);
    if (copy->settings) TableDispose(&copy->settings, 1);
    DBAPIDisposeEx(copy);
    return 0;
  }
  NotifyPrintSpace(target, NFE_PS_ADDED, id, source_id);
  return id;
}

}  // namespace

}  // namespace drawbase::app

using namespace drawbase;
using namespace drawbase::app;

extern "C" DRAWBASE_API int DrawingCopyPrintSpaceVariables(DrawingStruct* drawing, HTABLE from, HTABLE to, int) {
  if (!from || !to || from == to) return from && to ? 1 : 0;
  (void)drawing;
  BOOL notify = TableGetIsNotifyChanges(to);
  if (notify) TableSetIsNotifyChanges(to, 0);
  for (uint32_t id : kVariables) CopyVariable(from, to, id);
  if (notify) TableSetIsNotifyChanges(to, 1);
  return 1;
}

extern "C" DRAWBASE_API int DrawingMapPrintSpaceVariables(uint32_t** array) {
  if (!array) return 0;
  constexpr std::size_t n = sizeof kVariables / sizeof kVariables[0];
  auto* out = static_cast<uint32_t*>(DBAPINewEx((n + 1) * sizeof(uint32_t)));
  *array = out;
  if (!out) return 0;
  std::memcpy(out, kVariables, sizeof kVariables);
  out[n] = 0;
  return int(n);
}

extern "C" DRAWBASE_API uint32_t DrawingDuplicatePrintSpace(DrawingStruct* drawing, const WCHAR* name) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !d->active_print_space) return 0;
  return Guarded<uint32_t>(0, [&] { return Duplicate(d, d->active_print_space, d, name); });
}

extern "C" DRAWBASE_API uint32_t DrawingDuplicatePrintSpaceEx(DrawingStruct* source, DrawingStruct* target,
                                                              const WCHAR* name) {
  DrawingStruct* s = LiveDrawing(source);
  DrawingStruct* t = LiveDrawing(target);
  if (!s || !t) return 0;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    uint32_t source_id = DrawingGetPrintSpaceID(s, name);
    if (!source_id) return 0;
    std::u16string target_name(name);
    if (DrawingGetPrintSpaceID(t, name)) target_name = FreePrintSpaceName(t, target_name);
    if (target_name.empty()) return 0;
    return Duplicate(s, source_id, t, target_name.c_str());
  });
}

extern "C" DRAWBASE_API int DrawingSetModelBackground(DrawingStruct* drawing, uint32_t colour) {
  DrawingStruct* d = BackgroundDrawing(drawing);
  return d ? WriteColour(Defaults(d), kVarModelBackground, colour) : 0;
}

extern "C" DRAWBASE_API uint32_t DrawingGetModelBackground(DrawingStruct* drawing) {
  DrawingStruct* d = BackgroundDrawing(drawing);
  return d ? ReadColour(Defaults(d), kVarModelBackground) : DB_BACKGROUND_DEFAULT;
}

extern "C" DRAWBASE_API int DrawingSetPaperBackground(DrawingStruct* drawing, uint32_t printSpace, uint32_t colour) {
  DrawingStruct* d = BackgroundDrawing(drawing);
  return d ? WriteColour(LiveSettingsOf(d, printSpace), kVarPaperBackground, colour) : 0;
}

extern "C" DRAWBASE_API uint32_t DrawingGetPaperBackground(DrawingStruct* drawing, uint32_t printSpace) {
  DrawingStruct* d = BackgroundDrawing(drawing);
  return d ? ReadColour(LiveSettingsOf(d, printSpace), kVarPaperBackground) : DB_BACKGROUND_DEFAULT;
}

extern "C" DRAWBASE_API int DrawingSetCurrentBackground(DrawingStruct* drawing, uint32_t colour) {
  DrawingStruct* d = BackgroundDrawing(drawing);
  if (!d) return 0;
  return WriteColour(Defaults(d), kVarModelBackground, colour) &&
         WriteColour(Defaults(d), kVarPaperBackground, colour);
}

extern "C" DRAWBASE_API uint32_t DrawingGetCurrentBackground(DrawingStruct* drawing) {
  DrawingStruct* d = BackgroundDrawing(drawing);
  if (!d) return DB_BACKGROUND_DEFAULT;
  return ReadColour(Defaults(d), DrawingGetSpaceMode(d) ? kVarModelBackground : kVarPaperBackground);
}
