// Print spaces: the "_PrintSpace_" table of a drawing, the records of its entries (root,
// settings table, margins, print order), their creation, renaming, replacement, deletion and
// the switch of the active print space. The first print space ("Paper 1") is made when the
// drawing is created; every print space goes with the drawing.
#include "app/print_spaces.h"

#include "app/app_state.h"
#include "app/records.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "foundation/steps.h"
#include "graphics/root_links.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/printspace.h>
#include <drawbase/profile.h>

#include <cstring>

using drawbase::platform::Guarded;

namespace drawbase::app {

namespace {

constexpr uint32_t kStringPaper = 28769;  // "Paper": the first print space is this and " 1"
constexpr const char* kTableName = "_PrintSpace_";
constexpr const char* kProfileSection = "Drawing_Defaults";

// The drawing's defaults table. While a print space is active, its live settings sit here rather
// than in its record; LiveSettingsOf and Activate rely on this.
HTABLE Defaults(DrawingStruct* d) { return static_cast<HTABLE>(d->tables[DB_DWG_TABLE_DEFAULTS]); }

// A usable graphic is non-null and has a nonzero graphic type.
bool IsGraphicRecord(GraphicStruct* g) { return g && GraphicGetType(g) != 0; }

// A name the table takes: not empty, at most DB_PRINTSPACE_NAME_LIMIT characters.
bool ValidName(const WCHAR* name) {
  // A null or empty name fails before any counting.
  if (!name || !*name) return false;
  std::size_t n = 0;
  while (name[n] && n <= DB_PRINTSPACE_NAME_LIMIT) ++n;
  // Counting stops one character past the limit, so an overlong name costs at most limit + 1
  // steps. With a limit of L, a name of L + 5 characters stops at n = L + 1 and fails here.
  return n <= DB_PRINTSPACE_NAME_LIMIT;
}

// Returns 0 when there is no table or the key is empty. Invalid names become empty keys
// (PrintSpaceKey), so they never match an entry. Otherwise the first entry with that name is
// returned, using a local cursor.
uint32_t FindByKey(HTABLE t, const std::string& key) {
  if (!t || key.empty()) return 0;
  DWORD cursor = 0;
  return TableEntryGetIDFirst(t, &cursor, key.c_str());
}

// A new settings table: a defaults table of the drawing, loaded from the current
// application's profile when there is one.
HTABLE NewSettings(DrawingStruct* d) {
  // A null defaults table is passed back as null, and MakePrintSpace then gives up.
  HTABLE t = DrawingDefaultsNew(d, 0);
  if (!t) return nullptr;
  AppStruct* app = d->app;
  // Uses the drawing's own application, or the current one when the drawing has none. The pin
  // holds the application while its profile is read.
  AppPin pin = app ? AppPin::Of(app) : AppPin::Current();
  // The "Drawing_Defaults" section is loaded only when a profile exists. Otherwise the table keeps
  // what DrawingDefaultsNew gave it.
  if (pin && pin.get()->profile)
    TableLoadSectionFromINI(t, static_cast<HPROFILE>(pin.get()->profile), kProfileSection, 1, 0);
  return t;
}

// Makes `root` a paper-space root of the drawing: flag and parent link, and with `with_ids`
// identifiers and the maps.
void AdoptPaperRoot(DrawingStruct* d, GraphicStruct* root, bool with_ids) {
  // The root and paper-space flags are added, and every other flag of the graphic is kept.
  uint32_t flags = prGraphicGetFlags(root) | DB_GRF_ROOT | DB_GRF_PAPER_SPACE;
  prGraphicSetFlags(root, flags);
  GraphicSetParent(root, d);
  // Without identifiers, the root has its flags and parent but no identifier, and it is not in the
  // maps. Activate completes it later, when it finds GraphicGetID is 0.
  if (!with_ids) return;
  // Identifiers are given only to a root that has none, so adopting a root a second time never
  // renumbers it.
  if (!GraphicGetID(root)) GraphicSetTreeIDs(root, d);
  DrawingMapAddGraphic(d, root);
}

// A root the print space may take: not linked into any tree, not another print space's root,
// not a root of the drawing already.
bool RootIsFree(DrawingStruct* d, GraphicStruct* root, uint32_t except) {
  if (!IsGraphicRecord(root)) return false;
  void* parent = GraphicGetParent(root);
  // A parent other than this drawing means the graphic is linked into another tree.
  if (parent && parent != d) return false;
  // A graphic whose parent is the drawing must carry the root flag. A graphic with no parent
  // passes whatever its flags.
  if (!(prGraphicGetFlags(root) & DB_GRF_ROOT) && parent) return false;
  if (root == d->model_root) return false;
  bool taken = false;
  // Print space `except` is skipped; 0 skips none, since identifier 0 never names a print space. A
  // graphic used as any other print space's root or margins counts as taken.
  ForEachPrintSpace(d, [&](uint32_t id, PrintSpaceRecord* r) {
    if (id != except && (r->root == root || r->margins == root)) taken = true;
  });
  return !taken;
}

// The drawing's paper and current root pointers are cleared before the graphic is freed. Taking
// `root` by reference also clears the caller's field, e.g. the record's root.
void DisposeRoot(DrawingStruct* d, GraphicStruct*& root) {
  if (!root) return;
  if (d->paper_root == root) d->paper_root = nullptr;
  if (d->current_root == root) d->current_root = nullptr;
  GraphicDumpAll(&root);
  root = nullptr;
}

// Releases what the record owns and the record itself.
void ReleaseRecord(DrawingStruct* d, PrintSpaceRecord* r) {
  // The root goes through DisposeRoot so that no drawing pointer is left on it. The record itself
  // is freed last, after everything it owns.
  DisposeRoot(d, r->root);
  if (r->margins) GraphicDumpAll(&r->margins);
  if (r->settings) TableDispose(&r->settings, 1);
  DBAPIDisposeEx(r);
}

// Every print space at or above `order` (but `except`) moves up by one; false, with nothing
// changed, when one of them would pass the highest order.
bool ShiftFrom(DrawingStruct* d, uint32_t order, uint32_t except) {
  // Two passes: the first only checks and the second shifts, so a failure changes nothing. For
  // orders 1, 2, 3 and `order` 2, the result is 1, 3, 4.
  bool room = true;
  ForEachPrintSpace(d, [&](uint32_t id, PrintSpaceRecord* r) {
    // Only a print space already at UINT32_MAX would overflow when moved up.
    if (id != except && r->order >= order && r->order == UINT32_MAX) room = false;
  });
  if (!room) {
    DB_TRACE("print order: no room above order %u", order);
    return false;
  }
  ForEachPrintSpace(d, [&](uint32_t id, PrintSpaceRecord* r) {
    if (id != except && r->order >= order) ++r->order;
  });
  return true;
}

uint32_t HighestOrder(DrawingStruct* d) {
  // The result is 0 when the drawing has no print spaces, so the first new one gets order 1.
  uint32_t top = 0;
  ForEachPrintSpace(d, [&](uint32_t, PrintSpaceRecord* r) {
    if (r->order > top) top = r->order;
  });
  return top;
}

}  // namespace

HTABLE PrintSpaceTable(DrawingStruct* d) { return static_cast<HTABLE>(d->print_space_table); }

PrintSpaceRecord* PrintSpaceOf(DrawingStruct* d, uint32_t id) {
  HTABLE t = PrintSpaceTable(d);
  // Identifier 0 and a missing table both give null.
  if (!t || !id) return nullptr;
  return static_cast<PrintSpaceRecord*>(TableEntryGetData(t, id, nullptr));
}

HTABLE LiveSettingsOf(DrawingStruct* d, uint32_t id) {
  PrintSpaceRecord* r = PrintSpaceOf(d, id);
  if (!r) return nullptr;
  // The active print space's own table holds only what was copied into it when it was last
  // switched away from. Its live values are in the drawing's defaults table.
  return id == d->active_print_space ? Defaults(d) : r->settings;
}

std::string PrintSpaceKey(const WCHAR* name) {
  // Invalid names become an empty key, which lookups never match and MakePrintSpace refuses.
  if (!ValidName(name)) return {};
  return platform::Utf16ToUtf8(std::u16string_view(name));
}

std::u16string FreePrintSpaceName(DrawingStruct* d, std::u16string_view name) {
  // The base: the name without its trailing digits and the blank before them, unless that
  // leaves nothing (an all-digit name keeps itself whole).
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= u'0' && name[end - 1] <= u'9') --end;
  // The blank is dropped only when digits were removed and something remains before it. "Plan 3"
  // and "Plan3" both give base "Plan" and first candidate "Plan 1". "123" gives base "123" and
  // first candidate "123 1".
  if (end < name.size() && end > 0 && name[end - 1] == u' ') --end;
  std::u16string base(end > 0 ? name.substr(0, end) : name);
  base += u' ';
  // The loop ends if n wraps around to 0.
  for (uint32_t n = 1; n != 0; ++n) {
    std::u16string candidate = base + platform::Utf8ToUtf16(std::to_string(n));
    // Candidate lengths never shrink as n grows, so once one is too long, every later one would be
    // too, and an empty name is returned.
    if (candidate.size() > DB_PRINTSPACE_NAME_LIMIT) return {};
    if (!FindByKey(PrintSpaceTable(d), platform::Utf16ToUtf8(candidate))) return candidate;
  }
  return {};
}

void NotifyPrintSpace(DrawingStruct* d, uint32_t code, uint32_t id, uint32_t source) {
  DbnfParam pd(static_cast<const void*>(d));
  DbnfParam pid{DWORD(id)};
  // A source of 0 means none: the notification then carries two parameters instead of three.
  if (source) {
    DbnfParam ps{DWORD(source)};
    NotifyEngineNotify(0, __FILE__, __LINE__, code, 1, 3, &pd, &pid, &ps);
  } else {
    NotifyEngineNotify(0, __FILE__, __LINE__, code, 1, 2, &pd, &pid);
  }
}

// A new print space without notification; 0 when it cannot be made (nothing is left behind,
// and the caller's root and table stay the caller's).
uint32_t MakePrintSpace(DrawingStruct* d, const WCHAR* name, GraphicStruct* root, HTABLE settings,
                        uint32_t order, bool* existed, bool with_ids) {
  *existed = false;
  HTABLE t = PrintSpaceTable(d);
  std::string key = PrintSpaceKey(name);
  // No table or an invalid name gives 0, with `existed` left false.
  if (!t || key.empty()) return 0;
  // A taken name returns that entry's identifier with `existed` set. Nothing else changes, and the
  // given root and table stay the caller's.
  if (uint32_t id = FindByKey(t, key)) {
    *existed = true;
    return id;
  }
  // The caller's root must not serve as a root or margins of any print space.
  if (root && !RootIsFree(d, root, 0)) {
    DB_TRACE("DrawingNewPrintSpace: the root belongs to another tree");
    return 0;
  }
  uint32_t free = HighestOrder(d);
  // Only an automatic order (0) needs room above the highest order. An explicit order makes room
  // by shifting the others.
  if (!order && free == UINT32_MAX) {
    DB_TRACE("DrawingNewPrintSpace: no free print order");
    return 0;
  }
  // The block is zero-filled, so the margins start null.
  auto* r = static_cast<PrintSpaceRecord*>(DBAPINewEx(sizeof(PrintSpaceRecord)));
  if (!r) return 0;
  GraphicStruct* made_root = nullptr;
  HTABLE made_settings = nullptr;
  if (!root) {
    made_root = GraphicNewEx(d, 0xFFFFFFFFu, DB_GRF_TYPE_CONTAINER, nullptr, 1);
    if (!made_root) {
      DBAPIDisposeEx(r);
      return 0;
    }
  }
  if (!settings) {
    made_settings = NewSettings(d);
    if (!made_settings) {
      if (made_root) GraphicDumpAll(&made_root);
      DBAPIDisposeEx(r);
      return 0;
    }
  }
  // An explicit order moves the others up to make room. For orders 1, 2 and `order` 1, they become
  // 2, 3 and the new print space takes 1. When shifting fails, the new print space goes after the
  // highest order instead.
  if (order && !ShiftFrom(d, order, 0)) order = 0;
  if (!order) order = HighestOrder(d) + 1;
  r->root = root ? root : made_root;
  r->settings = settings ? settings : made_settings;
  r->order = order;
  uint32_t id = TableEntryNew(t, key.c_str(), r, 0, 0);
  // Only the root and table this call made are released, while the caller's stay with the caller.
  if (!id) {
    if (made_root) GraphicDumpAll(&made_root);
    if (made_settings) TableDispose(&made_settings, 1);
    DBAPIDisposeEx(r);
    return 0;
  }
  // The root is adopted only once the entry exists, so the failure paths above never touch the
  // caller's root.
  AdoptPaperRoot(d, r->root, with_ids);
  return id;
}

// The switch of the active print space.
int Activate(DrawingStruct* d, uint32_t id) {
  PrintSpaceRecord* incoming = PrintSpaceOf(d, id);
  // An unknown identifier returns 0 and changes nothing.
  if (!incoming) return 0;
  const uint32_t old = d->active_print_space;
  // The outgoing print space's live values are saved from the defaults table into its own table,
  // before the incoming ones overwrite them. Activating the already active print space skips this.
  if (old && old != id)
    if (PrintSpaceRecord* outgoing = PrintSpaceOf(d, old))
      DrawingCopyPrintSpaceVariables(d, Defaults(d), outgoing->settings, 0);
  // A print space with no root is not made active. The call still returns 1, and no settings are
  // copied.
  if (incoming->root) {
    // A root made with the drawing takes its identifier when it first becomes the paper root.
    if (!GraphicGetID(incoming->root)) AdoptPaperRoot(d, incoming->root, true);
    // If the root cannot be remembered, 0 is returned with result 1. By then the outgoing settings
    // are saved, but the paper root and active print space are unchanged.
    if (!graphics::RememberRoot(d, incoming->root)) {
      DBAPISetResult(1);
      return 0;
    }
    d->paper_root = incoming->root;
    d->active_print_space = id;
    // The current root is recomputed only when both the model and paper roots exist.
    if (d->model_root && d->paper_root) DrawingUpdateCurrentRoot(d);
  }
  // Only a real change loads the incoming settings into the defaults table and notifies.
  // Reactivating the same identifier is silent.
  if (d->active_print_space != old) {
    DrawingCopyPrintSpaceVariables(d, incoming->settings, Defaults(d), 0);
    NotifyPrintSpace(d, NFE_PS_ACTIVATED, id);
  }
  return 1;
}

namespace {

// ---- the drawing creation step -------------------------------------------------------------

void StopPrintSpaces(DrawingStruct* d);

// The table and the first print space, active; the drawing has no roots yet, so its root
// becomes the paper root (and takes an identifier) when the drawing is rooted
// (DrawingCreateRootGraphic) or the print space is activated again. Any failure, an absorbed
// allocation failure included, leaves nothing behind.
int StartPrintSpaces(DrawingStruct* d) {
  // The result is read before the work and again after it. A nonzero value at the end counts as
  // failure even when every step succeeded.
  DBAPIResult(1);
  bool ok = Guarded<bool>(false, [&]() -> bool {
    // The table's name is the drawing's prefix followed by "_PrintSpace_".
    std::string full = std::string(d->table_prefix) + kTableName;
    HTABLE t = TableNewEx(full.c_str(), DB_PRINTSPACE_NAME_LIMIT, DB_TABLE_NAMED, d, DB_TABLE_DATA_SHARED,
                          DB_TABLE_GEN_WIDE, 1);
    if (!t) return false;
    d->print_space_table = t;
    char16_t first[64] = {};
    // The array is zero-filled and at most 60 units are loaded, so the name stays terminated. The
    // fallback copies 12 bytes: five UTF-16 units plus the terminator.
    if (DBAPILoadString_w(kStringPaper, first, 60) <= 0) std::memcpy(first, u"Paper", 12);
    std::u16string name = std::u16string(first) + u" 1";
    bool existed = false;
    // No identifiers are given, because the drawing has no roots yet. With the table empty, order
    // 0 becomes 1.
    uint32_t id = MakePrintSpace(d, name.c_str(), nullptr, nullptr, 0, &existed, false);
    if (!id) return false;
    // The print space is made active directly rather than through Activate, since its root has no
    // identifier yet. Its settings become the live defaults.
    d->active_print_space = id;
    return DrawingCopyPrintSpaceVariables(d, PrintSpaceOf(d, id)->settings, Defaults(d), 0) != 0;
  });
  if (ok && DBAPIResult(1) == 0) return 1;
  // Any partial work, the table included, is undone before failure is reported.
  StopPrintSpaces(d);
  DBAPISetResult(1);
  return 0;
}

void StopPrintSpaces(DrawingStruct* d) {
  HTABLE t = PrintSpaceTable(d);
  if (!t) return;
  // Each entry's data is detached before its record is released, so the table's disposal finds no
  // record to touch.
  ForEachPrintSpace(d, [&](uint32_t id, PrintSpaceRecord* r) {
    TableEntrySetData(t, id, nullptr, 0);
    ReleaseRecord(d, r);
  });
  d->active_print_space = 0;
  TableDispose(&t, 0);
  // Clearing the pointer makes PrintSpaceTable return null afterwards, so later calls find no
  // print spaces.
  d->print_space_table = nullptr;
}

// Registered during static initialization as the start and stop pair of the drawing's print-space
// creation step.
const bool registered = seam::RegisterDrawingStep(seam::DrawingStep::PrintSpaces,
                                                  {&StartPrintSpaces, &StopPrintSpaces});

// ---- the seam: units read a print space's settings -----------------------------------------

HTABLE SettingsTable(DrawingStruct* drawing, uint32_t id) {
  // An unknown drawing handle gives null.
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? LiveSettingsOf(d, id) : nullptr;
}

const bool filled = seam::Fill<&seam::PrintSpaceQueries::settings_table>(&SettingsTable);

}  // namespace

}  // namespace drawbase::app

using namespace drawbase;
using namespace drawbase::app;

extern "C" DRAWBASE_API HTABLE PrintSpaceGetHandle(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? PrintSpaceTable(d) : nullptr;
}

extern "C" DRAWBASE_API uint32_t DrawingNewPrintSpace(DrawingStruct* drawing, const WCHAR* name,
                                                      GraphicStruct* root, HTABLE settings, uint32_t order) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    bool existed = false;
    // Identifiers are given to the root. A notification goes out only for a new entry; an existing
    // name returns its identifier silently.
    uint32_t id = MakePrintSpace(d, name, root, settings, order, &existed, true);
    if (id && !existed) NotifyPrintSpace(d, NFE_PS_ADDED, id);
    return id;
  });
}

extern "C" DRAWBASE_API int DrawingSetPrintSpace(DrawingStruct* drawing, uint32_t id, GraphicStruct* root,
                                                 HTABLE settings) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  // A root is required, while `settings` may be null.
  if (!r || !root) return 0;
  // Passing `id` lets the print space's own root and margins pass the check.
  if (root != r->root && !RootIsFree(d, root, id)) {
    DB_TRACE("DrawingSetPrintSpace: the root belongs to another tree");
    return 0;
  }
  // The new root is adopted before the old one is freed. For the active print space, the paper
  // root and (when it was the old root) the current root move to the new one first. DisposeRoot
  // then finds no drawing pointer left on the old root.
  if (root != r->root) {
    GraphicStruct* old = r->root;
    r->root = root;
    AdoptPaperRoot(d, root, true);
    if (id == d->active_print_space) {
      // A root that cannot be remembered only sets result 1, and the switch still goes ahead.
      if (!graphics::RememberRoot(d, root)) DBAPISetResult(1);
      bool current = d->current_root == old;
      d->paper_root = root;
      if (current) d->current_root = root;
    }
    DisposeRoot(d, old);
  }
  // The old table is disposed once replaced, and the record owns the new one. For the active print
  // space, the live values stay in the defaults table.
  if (settings != r->settings) {
    HTABLE old = r->settings;
    r->settings = settings;
    if (old) TableDispose(&old, 1);
  }
  return 1;
}

extern "C" DRAWBASE_API uint32_t DrawingGetPrintSpaceID(DrawingStruct* drawing, const WCHAR* name) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  // An invalid name gives an empty key and so 0.
  return Guarded<uint32_t>(0, [&] { return FindByKey(PrintSpaceTable(d), PrintSpaceKey(name)); });
}

extern "C" DRAWBASE_API int DrawingGetPrintSpaceName(DrawingStruct* drawing, uint32_t id, WCHAR* buffer,
                                                     int size) {
  // The buffer is emptied first, so every failure leaves an empty string.
  if (buffer && size > 0) buffer[0] = 0;
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !buffer || size <= 0 || !PrintSpaceOf(d, id)) return 0;
  return Guarded<int>(0, [&]() -> int {
    // Room for up to four UTF-8 bytes per character of the longest name, plus the terminator.
    char narrow[DB_PRINTSPACE_NAME_LIMIT * 4 + 1];
    LONG n = TableEntryGetName(PrintSpaceTable(d), id, narrow, sizeof narrow);
    if (n < 0) return 0;
    std::u16string wide = platform::Utf8ToUtf16(std::string_view(narrow, std::strlen(narrow)));
    // The name and its terminator must both fit, or 0 is returned with the buffer left empty.
    if (wide.size() + 1 > std::size_t(size)) return 0;  // never a name cut short
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return 1;
  });
}

extern "C" DRAWBASE_API int DrawingSetPrintSpaceName(DrawingStruct* drawing, uint32_t id, const WCHAR* name) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !PrintSpaceOf(d, id)) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::string key = PrintSpaceKey(name);
    if (key.empty()) return 0;
    uint32_t other = FindByKey(PrintSpaceTable(d), key);
    // Renaming a print space to its own name passes this check.
    if (other && other != id) return 0;
    if (!TableEntrySetName(PrintSpaceTable(d), id, key.c_str())) return 0;
    NotifyPrintSpace(d, NFE_PS_RENAMED, id);
    return 1;
  });
}

extern "C" DRAWBASE_API int DrawingRenamePrintSpace(DrawingStruct* drawing, const WCHAR* oldName,
                                                    const WCHAR* newName) {
  // An unknown old name gives identifier 0, so the call returns 0.
  return DrawingSetPrintSpaceName(drawing, DrawingGetPrintSpaceID(drawing, oldName), newName);
}

extern "C" DRAWBASE_API GraphicStruct* DrawingGetPrintSpaceGraphic(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  return r ? r->root : nullptr;
}

extern "C" DRAWBASE_API HTABLE DrawingGetPrintSpaceTable(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  return r ? r->settings : nullptr;
}

extern "C" DRAWBASE_API GraphicStruct* DrawingPrintSpaceGetMargins(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  return r ? r->margins : nullptr;
}

extern "C" DRAWBASE_API int DrawingPrintSpaceSetMargins(DrawingStruct* drawing, uint32_t id,
                                                        GraphicStruct* margins) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  if (!r) return 0;
  // Setting the same margins again succeeds and changes nothing.
  if (margins == r->margins) return 1;
  // New margins must be a parentless graphic that is not a root or margins of any print space.
  // Null just removes the current margins.
  if (margins && (!IsGraphicRecord(margins) || GraphicGetParent(margins) || !RootIsFree(d, margins, 0))) {
    DB_TRACE("DrawingPrintSpaceSetMargins: the graphic belongs to another tree");
    return 0;
  }
  // The record owns its margins, so the old ones are freed when replaced.
  if (r->margins) GraphicDumpAll(&r->margins);
  r->margins = margins;
  return 1;
}

extern "C" DRAWBASE_API uint32_t DrawingGetFirstPrintSpace(DrawingStruct* drawing, uint32_t* cursor) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !cursor || !PrintSpaceTable(d)) return 0;
  DWORD c = 0;
  uint32_t id = TableEntryFirst(PrintSpaceTable(d), &c);
  *cursor = c;
  return id;
}

extern "C" DRAWBASE_API uint32_t DrawingGetNextPrintSpace(DrawingStruct* drawing, uint32_t* cursor) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !cursor || !PrintSpaceTable(d)) return 0;
  DWORD c = *cursor;
  uint32_t id = TableEntryNext(PrintSpaceTable(d), &c);
  *cursor = c;
  return id;
}

extern "C" DRAWBASE_API int DrawingSetActivePaperSpace(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  return Guarded<int>(0, [&] { return Activate(d, id); });
}

extern "C" DRAWBASE_API uint32_t DrawingGetActivePaperSpace(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  // The result is 0 for an unknown drawing or when no print space is active.
  return d ? d->active_print_space : 0;
}

extern "C" DRAWBASE_API int DrawingDeletePrintSpace(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  if (!r) return 0;
  // The active print space and the last one left are both refused.
  if (id == d->active_print_space) {
    DB_TRACE("DrawingDeletePrintSpace: the active print space is not deleted");
    return 0;
  }
  if (TableCount(PrintSpaceTable(d)) <= 1) {
    DB_TRACE("DrawingDeletePrintSpace: the last print space is not deleted");
    return 0;
  }
  // Subscribers are told while the entry still exists, and the record is fetched again afterwards.
  NotifyPrintSpace(d, NFE_PS_REMOVED, id);
  // The entry may have gone while the subscribers were told.
  r = PrintSpaceOf(d, id);
  if (!r) return 0;
  // The data is detached before the entry is deleted, so the deletion does not reach the record,
  // which is released here.
  TableEntrySetData(PrintSpaceTable(d), id, nullptr, 0);
  TableEntryDelete(PrintSpaceTable(d), id, 0);
  ReleaseRecord(d, r);
  // A walk that last returned this print space restarts its position, so it does not continue from
  // a deleted identifier.
  if (d->print_walk_id == id) d->print_walk_id = 0;
  return 1;
}

extern "C" DRAWBASE_API uint32_t DrawingGetPrintSpaceOrder(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  return r ? r->order : 0;
}

extern "C" DRAWBASE_API int DrawingSetPrintSpaceOrder(DrawingStruct* drawing, uint32_t id, uint32_t order) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  // Only order 0 is refused. Other print spaces are not moved, so two may share an order; the walk
  // then takes them by identifier.
  if (!r || order == 0) return 0;
  r->order = order;
  return 1;
}

extern "C" DRAWBASE_API uint32_t DrawingGetPrintSpaceFreeNumber(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  uint32_t top = HighestOrder(d);
  // With no print spaces this gives 1. It gives 0 when no order is left above the highest.
  return top == UINT32_MAX ? 0 : top + 1;
}

extern "C" DRAWBASE_API int DrawingInsertPrintSpaceInPrintOrder(DrawingStruct* drawing, uint32_t id,
                                                                uint32_t order) {
  DrawingStruct* d = LiveDrawing(drawing);
  PrintSpaceRecord* r = d ? PrintSpaceOf(d, id) : nullptr;
  // `order` + 1 must not overflow. Inserting at order 2 gives this print space order 3, and every
  // other one at 3 or above moves up.
  if (!r || order == UINT32_MAX) return 0;
  if (!ShiftFrom(d, order + 1, id)) return 0;
  r->order = order + 1;
  return 1;
}

extern "C" DRAWBASE_API int DrawingPrintSpaceShiftPrintOrder(DrawingStruct* drawing, uint32_t order) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !PrintSpaceTable(d)) return 0;
  // Every print space at or above `order` moves up by one.
  return ShiftFrom(d, order, 0) ? 1 : 0;
}

namespace {

// The print space after (order, id) in print order, ties by identifier; 0 at the end.
uint32_t NextInPrintOrder(DrawingStruct* d, uint32_t after_order, uint32_t after_id, uint32_t* order) {
  // The smallest (order, identifier) pair after the given one is chosen. With id 5 at order 1, id
  // 2 at order 1 and id 3 at order 2, the walk returns 2, then 5, then 3.
  uint32_t best = 0, best_order = 0;
  ForEachPrintSpace(d, [&](uint32_t id, PrintSpaceRecord* r) {
    bool later = r->order > after_order || (r->order == after_order && id > after_id);
    if (!later) return;
    if (!best || r->order < best_order || (r->order == best_order && id < best)) {
      best = id;
      best_order = r->order;
    }
  });
  *order = best ? best_order : 0;
  // The walk position is saved so that the next call can continue among print spaces of equal
  // order.
  d->print_walk_order = *order;
  d->print_walk_id = best;
  return best;
}

}  // namespace

extern "C" DRAWBASE_API uint32_t DrawingGetFirstPrintSpaceInPrintOrder(DrawingStruct* drawing, uint32_t* order) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !order) return 0;
  // Starting after (0, UINT32_MAX) makes every order of 1 or more count as later.
  return NextInPrintOrder(d, 0, UINT32_MAX, order);
}

extern "C" DRAWBASE_API uint32_t DrawingGetNextPrintSpaceInPrintOrder(DrawingStruct* drawing, uint32_t* order) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !order) return 0;
  // Continuing the walk: after the print space last returned; else after every print space of
  // the given order.
  if (*order && *order == d->print_walk_order && d->print_walk_id)
    return NextInPrintOrder(d, *order, d->print_walk_id, order);
  // An order other than the saved one skips every print space of that order.
  return NextInPrintOrder(d, *order, UINT32_MAX, order);
}
