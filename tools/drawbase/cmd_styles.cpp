// drawbase styles: the line and brush styles of a new drawing, one style's pattern as text,
// and a check that every style survives the profile.
#include "command.h"

#include <drawbase/app.h>
#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>
#include <drawbase/table.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "Usage: drawbase styles [--profile FILE] [--builtin] [--line NAME] [--brush NAME] [--check]\n\n"
    "Starts an application with its own profile and makes a drawing with the profile's\n"
    "defaults, then lists its line styles (ID, items, pattern length, name) and brush styles\n"
    "(ID, kind, name). The run uses the user's locale for everything it prints; the profile\n"
    "keeps '.' numbers in any locale.\n\n"
    "Options:\n"
    "  --profile FILE  profile file (a bare name lives in the profile folder, see\n"
    "                  DRAWBASE_PROFILE_DIR); default \"drawbase-styles.xml\"\n"
    "  --builtin       add the 31 standard line styles first\n"
    "  --line NAME     show that line style's pattern: each item (dash, gap or dot with its\n"
    "                  length, and its shape) and the pattern drawn as text\n"
    "  --brush NAME    show that brush style: its pattern lines, hatch value or bitmap size\n"
    "  --check         save every style of the drawing to the profile, read them back into a\n"
    "                  drawing of a second application and compare them exactly; exit 1 when\n"
    "                  a style differs\n";

// Converts a wide string to UTF-8 through CDbString; a null result becomes an empty string, never
// a null pointer.
std::string U8(const WCHAR* w) {
  CDbString s(w);
  return s.c_str() ? s.c_str() : "";
}

// Converts UTF-8 to the UTF-16 the style and profile calls take; a null conversion gives an empty
// string.
std::u16string Wide(const std::string& s) {
  CDbString_w w(s.c_str());
  return w.c_str() ? std::u16string(w.c_str()) : std::u16string();
}

std::string LineName(HTABLE t, LONG id) {
  WCHAR name[1024];
  LineStyleGetName(t, id, name, 1024);
  return U8(name);
}

std::string BrushName(HTABLE t, DWORD id) {
  WCHAR name[1024];
  BrushStyleGetName(t, id, name, 1024);
  return U8(name);
}

// Collects every entry ID of a table by walking its cursor until it returns 0. A null table gives
// an empty list.
std::vector<DWORD> Ids(HTABLE t) {
  std::vector<DWORD> ids;
  DWORD cursor = 0;
  for (DWORD id = t ? TableEntryFirst(t, &cursor) : 0; id; id = TableEntryNext(t, &cursor)) ids.push_back(id);
  return ids;
}

// Only the kind bits of the flags count; any kind other than the three bitmap and hatch ones
// prints as "lines".
const char* KindName(WORD flags) {
  switch (flags & DB_BRUSH_KIND_MASK) {
    case DB_BRUSH_BITMAP: return "bitmap";
    case DB_BRUSH_BITMAP_T: return "bitmap (T)";
    case DB_BRUSH_HATCH: return "hatch";
    default: return "lines";
  }
}

// Prints one row per style in table order, the line styles first and then the brush styles.
void ListStyles(HDRAWING d) {
  HTABLE lines = LineStyleGetHandle(d), brushes = BrushStyleGetHandle(d);
  std::printf("line styles (ID, items, pattern length, name):\n");
  for (DWORD id : Ids(lines))
    std::printf("  %4u %3d %10g  %s\n", unsigned(id), int(LineStyleGetDLItems(lines, LONG(id))),
                LineStyleGetPatternLength(lines, LONG(id)), LineName(lines, LONG(id)).c_str());
  std::printf("brush styles (ID, kind, name):\n");
  for (DWORD id : Ids(brushes))
    std::printf("  %4u %-10s  %s\n", unsigned(id), KindName(BrushStyleGetFlags(brushes, id)),
                BrushName(brushes, id).c_str());
}

// The pattern drawn with characters: about 60 per repetition, '-' for dashes, ' ' for gaps,
// '.' for dots and '*' where a shape sits, repeated to 72 characters.
std::string PatternPicture(const double* items, const ShapeStruct* shapes, int n, double length) {
  // With no items or no positive length, the pattern is drawn as a solid line.
  if (n == 0 || length <= 0) return std::string(72, '-');
  // Scales one repetition to about 60 characters. A pattern length of 10 gives 6 characters per
  // unit, so a dash of 5 becomes 30 '-'.
  double per = 60.0 / length;
  std::string one;
  for (int i = 0; i < n; ++i) {
    // A nonzero item too short to round to a character still gets one below, so it stays visible.
    size_t w = size_t(std::lround(std::fabs(items[i]) * per));
    if (shapes[i].kind != DB_SHAPE_NONE) one += '*';
    if (items[i] > 0) one += std::string(w ? w : 1, '-');
    else if (items[i] < 0) one += std::string(w ? w : 1, ' ');
    else if (shapes[i].kind == DB_SHAPE_NONE) one += '.';
  }
  std::string out;
  while (out.size() < 72) out += one;
  return out.substr(0, 72);
}

// Finds the style by name; an ID below 1 means it does not exist. Items are signed lengths:
// positive is a dash, negative a gap and zero a dot. Each is printed by its absolute length,
// followed by its shape if it has one.
int ShowLine(HDRAWING d, const std::string& name) {
  HTABLE t = LineStyleGetHandle(d);
  std::u16string w = Wide(name);
  LONG id = LineStyleGetID(t, w.c_str());
  if (id <= 0) return cli::Failure("styles: no line style \"" + name + "\"");
  double items[DB_LS_MAX_ITEMS];
  ShapeStruct shapes[DB_LS_MAX_ITEMS];
  int n = int(LineStyleGetPattern(t, id, items));
  LineStyleGetShapePattern(t, id, shapes);
  double length = LineStyleGetPatternLength(t, id);
  std::printf("line style %d \"%s\": %d items, pattern length %g, alignment %u, width %g\n", int(id),
              LineName(t, id).c_str(), n, length, unsigned(LineStyleGetAlignment(t, id)), LineStyleGetWidth(t, id));
  for (int i = 0; i < n; ++i) {
    const char* kind = items[i] > 0 ? "dash" : items[i] < 0 ? "gap" : "dot";
    std::printf("  %2d %-4s %g", i + 1, kind, std::fabs(items[i]));
    if (shapes[i].kind != DB_SHAPE_NONE) {
      char shape[512] = "";
      // Shape IDs belong to the drawing, so the name comes from this drawing's shape table.
      ShapeGetName(ShapeGetHandle(d), shapes[i].shapeId, shape, sizeof shape);
      std::printf("  shape \"%s\" scale %g angle %g offset %g,%g", shape, shapes[i].scale, shapes[i].angle,
                  shapes[i].x, shapes[i].y);
    }
    std::printf("\n");
  }
  std::printf("  |%s|\n", PatternPicture(items, shapes, n, length).c_str());
  return cli::kOk;
}

// Finds the style by name, where 0 means not found. The value BrushStyleGetBitmap returns is read
// by kind: it is the hatch value for a hatch and the bitmap size in bytes for the bitmap kinds.
// For the lines kind, the pattern lines are walked with a cursor instead.
int ShowBrush(HDRAWING d, const std::string& name) {
  HTABLE t = BrushStyleGetHandle(d);
  std::u16string w = Wide(name);
  DWORD id = BrushStyleGetID(t, w.c_str());
  if (!id) return cli::Failure("styles: no brush style \"" + name + "\"");
  WORD flags = BrushStyleGetFlags(t, id);
  std::printf("brush style %u \"%s\": %s\n", unsigned(id), BrushName(t, id).c_str(), KindName(flags));
  void* block = nullptr;
  DB_INT_PTR data = BrushStyleGetBitmap(t, id, &block);
  switch (flags & DB_BRUSH_KIND_MASK) {
    case DB_BRUSH_HATCH:
      std::printf("  hatch value %lld\n", static_cast<long long>(data));
      break;
    case DB_BRUSH_LINES: {
      DB_UINT_PTR cursor = 0;
      for (BrushPatternStruct* p = BrushStyleGetFirstPattern(t, id, &cursor); p;
           p = BrushStyleGetNextPattern(t, id, &cursor)) {
        // The angle is held in radians and printed in degrees, so π/4 shows as 45.
        std::printf("  line angle %g origin %g,%g offset %g,%g dashes", p->angle * 180 / M_PI, p->originX,
                    p->originY, p->offsetX, p->offsetY);
        for (int i = 0; i < p->count; ++i) std::printf(" %g", p->dashes[i]);
        std::printf("\n");
      }
      break;
    }
    default:
      std::printf("  bitmap of %lld bytes\n", static_cast<long long>(data));
  }
  return cli::kOk;
}

// Compares two line style records, their shapes by name (IDs belong to each drawing).
bool SameLine(HDRAWING da, LONG a, HDRAWING db, LONG b) {
  const auto* x = static_cast<const LineStyleStruct*>(TableEntryGetData(LineStyleGetHandle(da), DWORD(a), nullptr));
  const auto* y = static_cast<const LineStyleStruct*>(TableEntryGetData(LineStyleGetHandle(db), DWORD(b), nullptr));
  if (!x || !y) return false;
  LineStyleStruct cx = *x, cy = *y;
  for (int i = 0; i < cx.count; ++i) {
    char nx[512] = "", ny[512] = "";
    ShapeGetName(ShapeGetHandle(da), cx.shapes[i].shapeId, nx, sizeof nx);
    ShapeGetName(ShapeGetHandle(db), cy.shapes[i].shapeId, ny, sizeof ny);
    if (std::string(nx) != ny) return false;
    cx.shapes[i].shapeId = cy.shapes[i].shapeId = 0;
  }
  // The temporary table is disposed again before returning, whatever the answer.
  HTABLE probe = TableNew("drawbase styles probe", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
  LineStyleNewEx(probe, u"x", cx.flags, cx.alignment, cx.count, cx.items, cx.shapes);
  bool same = LineStyleCheck(probe, 0, &cy) == 1;
  TableDispose(&probe, TRUE);
  return same;
}

// Adds two empty styles "a" and "b" to a temporary table and replaces their data with copies of
// the two records. The brushes count as equal when BrushStyleCheck, given a, answers with b's ID.
// The copies are disposed, then the table is cleared and disposed.
bool SameBrush(HTABLE ta, DWORD a, HTABLE tb, DWORD b) {
  HTABLE probe = TableNew("drawbase styles probe", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
  DWORD pa = BrushStyleNew(probe, u"a", 0), pb = BrushStyleNew(probe, u"b", 0);
  BrushStyleStruct* ca = BrushStyleDataCopy(static_cast<const BrushStyleStruct*>(TableEntryGetData(ta, a, nullptr)));
  BrushStyleStruct* cb = BrushStyleDataCopy(static_cast<const BrushStyleStruct*>(TableEntryGetData(tb, b, nullptr)));
  bool same = ca && cb && BrushStyleSwitchData(probe, pa, ca) && BrushStyleSwitchData(probe, pb, cb) &&
              BrushStyleCheck(probe, pa, nullptr) == pb;
  BrushStyleDataDisposeEx(ca, 1);
  BrushStyleDataDisposeEx(cb, 1);
  BrushStyleTableClear(probe, 1);
  TableDispose(&probe, FALSE);
  return same;
}

// Writes every style of d into the profile one by one, closes it, then starts a second application
// on the same profile. Each style is looked up by name in a new drawing of that application and
// compared. Every difference is printed before the single failure at the end.
int Check(AppStruct* app, HDRAWING d, const std::u16string& profile) {
  HTABLE lines = LineStyleGetHandle(d), brushes = BrushStyleGetHandle(d);
  // Saved one by one, so that the '$' styles (which a whole save leaves out) go too.
  HPROFILE p = dbLoadPrivateProfile_w(0, nullptr, profile.c_str());
  if (!p) return cli::Failure("styles: the profile cannot be opened");
  bool saved = true;
  // The save is called before "&& saved", so every style is still written after an earlier
  // failure.
  for (DWORD id : Ids(lines)) saved = LineStyleSaveToINI(lines, p, "LineStyle_Table", nullptr, LONG(id), 0, 1) >= 0 && saved;
  for (DWORD id : Ids(brushes)) saved = BrushStyleSaveToINI(brushes, p, "BrushStyle_Table", id, 0, 1) >= 0 && saved;
  // Closed before the second application starts, so that application reads what was just written.
  dbDisposePrivateProfile(&p);
  if (!saved) return cli::Failure("styles: the styles could not be saved to the profile");
  (void)app;
  AppStruct* second = AppNewEx(nullptr, nullptr, profile.c_str(), 0, u"drawbase styles check", 0, 0, nullptr);
  HDRAWING other = second ? AppDrawingNewEx(second, 1, 0, 0, 1) : nullptr;
  if (!other) {
    AppDispose(&second);
    return cli::Failure("styles: a second application could not read the profile");
  }
  int differ = 0, line_count = 0, brush_count = 0;
  for (DWORD id : Ids(lines)) {
    std::string name = LineName(lines, LONG(id));
    std::u16string w = Wide(name);
    LONG back = LineStyleGetID(LineStyleGetHandle(other), w.c_str());
    ++line_count;
    // A style missing from the second drawing counts as a difference, just like one that compares
    // unequal.
    if (back <= 0 || !SameLine(d, LONG(id), other, back)) {
      std::printf("  line style \"%s\" differs after the round trip\n", name.c_str());
      ++differ;
    }
  }
  for (DWORD id : Ids(brushes)) {
    std::string name = BrushName(brushes, id);
    if (name == "Solid") continue;  // never written: every drawing makes its own
    std::u16string w = Wide(name);
    DWORD back = BrushStyleGetID(BrushStyleGetHandle(other), w.c_str());
    ++brush_count;
    if (!back || !SameBrush(brushes, id, BrushStyleGetHandle(other), back)) {
      std::printf("  brush style \"%s\" differs after the round trip\n", name.c_str());
      ++differ;
    }
  }
  AppDispose(&second);
  if (differ) return cli::Failure("styles: " + std::to_string(differ) + " styles differ after the round trip");
  std::printf("check: %d line styles and %d brush styles read back identically\n", line_count, brush_count);
  return cli::kOk;
}

// --profile, --line and --brush each take the next argument as their value; the two flags take
// none.
int Run(const std::vector<std::string>& args) {
  std::string profile = "drawbase-styles.xml", line, brush;
  bool builtin = false, check = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--profile" || a == "--line" || a == "--brush") && i + 1 >= args.size())
      return cli::UsageError("styles: " + a + " needs a value");
    if (a == "--profile") profile = args[++i];
    else if (a == "--line") line = args[++i];
    else if (a == "--brush") brush = args[++i];
    else if (a == "--builtin") builtin = true;
    else if (a == "--check") check = true;
    else return cli::UsageError("styles: unknown argument '" + a + "' (see 'drawbase styles --help')");
  }
  if (profile.empty()) return cli::UsageError("styles: --profile needs a file name");
  // Set only after parsing, so everything printed from here on, numbers included, follows the
  // user's locale as kHelp states.
  std::setlocale(LC_ALL, "");

  std::u16string wprofile = Wide(profile);
  AppStruct* app = AppNewEx(nullptr, nullptr, wprofile.c_str(), 0, u"drawbase styles", 0, 0, nullptr);
  if (!app) return cli::Failure("styles: the application could not be started");
  HDRAWING d = AppDrawingNewEx(app, 1, 0, 0, 1);
  if (!d) {
    AppDispose(&app);
    return cli::Failure("styles: the drawing could not be made from the profile's defaults");
  }
  // Fails unless exactly 31 styles were added, the count kHelp names.
  if (builtin && LineStyleAppendACADStyles(LineStyleGetHandle(d)) != 31) {
    AppDispose(&app);
    return cli::Failure("styles: the standard styles could not be made");
  }
  int rc = cli::kOk;
  // --line wins over --brush, and the full list is printed only when neither is given.
  if (!line.empty()) rc = ShowLine(d, line);
  else if (!brush.empty()) rc = ShowBrush(d, brush);
  else ListStyles(d);
  // The round trip runs only after the display has succeeded.
  if (rc == cli::kOk && check) rc = Check(app, d, wprofile);
  AppDispose(&app);
  return rc;
}

}  // namespace

DRAWBASE_COMMAND("styles", "list a new drawing's line and brush styles, show a pattern", kHelp, &Run);
