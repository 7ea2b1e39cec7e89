// The drawing's shape table: shapes are graphics of kind 11 stored by name, their vertices the
// strokes of the shape (a vertex without DB_VRT_VISIBLE starts a stroke). Font shapes come from
// shape font files, text shapes are laid out with a font's glyphs, simple shapes are made from
// their name.
#include "tables/shape_table.h"

#include "tables/shape_file.h"
#include "tables/style_host.h"
#include "tables/table_base.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool IsShapeTable(HTABLE shapes) { return TableOf(shapes) != nullptr; }

// Starts a fresh cursor on every call and returns the first entry of that name, or 0 when there is
// none.
DWORD FindShape(HTABLE shapes, const std::string& name) {
  DWORD cursor = 0;
  return TableEntryGetIDFirst(shapes, &cursor, name.c_str());
}

HGRAPHIC GraphicOf(HTABLE shapes, DWORD id) {
  // An id of 0 or a stale id gives null before any entry data is read.
  if (!shapes || !id || !IsTableEntryExists(shapes, id)) return nullptr;
  return static_cast<HGRAPHIC>(TableEntryGetData(shapes, id, nullptr));
}

// A kind-11 graphic holding the strokes; null when memory runs out.
HGRAPHIC StrokesGraphic(HTABLE shapes, const Strokes& strokes, double scale) {
  // Vertices are scaled as they are added. Font shapes pass UnitScale, so a shape one font-height
  // tall becomes one unit tall.
  HGRAPHIC g = GraphicNewEx(TableDrawing(shapes), 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  if (!g) return nullptr;
  for (const StrokePoint& p : strokes.points) {
    VertexStruct v{};
    v.x = p.x * scale;
    v.y = p.y * scale;
    // A point reached with the pen up lacks DB_VRT_VISIBLE, which makes that vertex start a new
    // stroke.
    uint32_t flags = p.draw ? DB_VRT_FLAGS_NEW : (DB_VRT_FLAGS_NEW & ~DB_VRT_VISIBLE);
    v.flags = uint16_t(flags);
    HVERTEX added = GraphicVertexAdd(g, &v);
    if (!added) {
      // The half-built graphic is disposed, so callers see only null and nothing is left behind.
      GraphicDispose(&g);
      return nullptr;
    }
    prVertexSetFlags(added, flags);
  }
  return g;
}

// Registers a graphic under `name`; the graphic is disposed when it cannot be.
DWORD Register(HTABLE shapes, const std::string& name, HGRAPHIC g) {
  // A null graphic from StrokesGraphic passes through as 0, so the two calls can be chained.
  if (!g) return 0;
  // On success the table holds the graphic as the entry's data, and ShapeDispose frees it later.
  DWORD id = TableEntryNew(shapes, name.c_str(), g, 0, 0);
  if (!id) {
    DB_TRACE("shape '%s' could not be registered", name.c_str());
    GraphicDispose(&g);
  }
  return id;
}

std::string FontFolder(HTABLE shapes) { return FontFolderOf(TableDrawing(shapes)); }

bool LoadFont(HTABLE shapes, const char* font, ShapeFont* out) {
  std::string error;
  if (!ReadShapeFont(FontFolder(shapes), font ? font : "", out, &error)) {
    DB_TRACE("shape font '%s': %s", font ? font : "", error.c_str());
    return false;
  }
  return true;
}

// The name a font shape is stored under in a shape table's names.
std::string StoredShapeName(const ShapeDef& def) {
  // An unnamed shape is stored under its number, so shape 65 with an empty name becomes "65".
  return def.name.empty() ? std::to_string(def.number) : def.name;
}

DWORD MakeFontShape(HTABLE shapes, const ShapeFont& font, const std::string& font_name, const ShapeDef& def) {
  // Shape "ARROW" of font "sym.shx" is stored as "ARROW:sym.shx". An existing entry of that name
  // is returned without running the shape again, so repeated loads add nothing.
  std::string name = StoredShapeName(def) + ":" + font_name;
  if (DWORD id = FindShape(shapes, name)) return id;
  Strokes strokes;
  std::string error;
  // The shape is run at scale 1 from the origin. The unit scale is applied once, when the vertices
  // are made.
  if (!RunShape(font, def, 0, 0, 1, &strokes, &error)) {
    DB_TRACE("shape %s: %s", name.c_str(), error.c_str());
    return 0;
  }
  return Register(shapes, name, StrokesGraphic(shapes, strokes, font.UnitScale()));
}

// The shape a font name, shape name and number select: by name, else by number, else the
// default shape name, else the font's first shape.
const ShapeDef* SelectShape(const ShapeFont& font, const char* name, LONG number) {
  if (name && *name) {
    if (const ShapeDef* d = font.FindName(name)) return d;
    long long n = 0;
    std::string_view text(name);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // A name not found as such may be a decimal shape number. "65" selects shape 65, while "65a",
    // "0" and "70000" select nothing.
    if (ec == std::errc() && p == text.data() + text.size() && n > 0 && n <= 0xFFFF) return font.Find(uint16_t(n));
    return nullptr;
  }
  // Without a name, a positive number selects directly. Numbers above 65535 select nothing.
  if (number > 0) return number <= 0xFFFF ? font.Find(uint16_t(number)) : nullptr;
  if (const ShapeDef* d = font.FindName(kDefaultShapeName)) return d;
  // The map is ordered by number, so the fallback is the lowest-numbered shape.
  return font.shapes.empty() ? nullptr : &font.shapes.begin()->second;
}

// Code points of a UTF-8 text (malformed bytes become U+FFFD).
std::u32string CodePoints(std::string_view text) {
  std::u16string w = platform::Utf8ToUtf16(text);
  std::u32string out;
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    // A high surrogate followed by a low one combines into one code point, so D83D DE00 gives
    // 0x1F600. An unpaired surrogate is kept as its own value.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Lays a text out in font units: the start of each placed glyph and its definition, and the
// strokes of the whole text.
struct Layout {
  std::vector<double> starts;
  Strokes strokes;
};

bool LayOut(const ShapeFont& font, std::string_view text, Layout* out) {
  double x = 0;
  for (char32_t c : CodePoints(text)) {
    // The code point is used as the shape number. Code points above 0xFFFF and missing glyphs are
    // skipped and leave no gap.
    const ShapeDef* glyph = c <= 0xFFFF ? font.Find(uint16_t(c)) : nullptr;
    if (!glyph) {
      DB_TRACE("shape text: no glyph for U+%04X", unsigned(c));
      continue;
    }
    std::string error;
    out->starts.push_back(x);
    // Each glyph appends to the same Strokes, starting at the x where the previous glyph's pen
    // ended.
    if (!RunShape(font, *glyph, x, 0, 1, &out->strokes, &error)) {
      DB_TRACE("shape text: glyph U+%04X: %s", unsigned(c), error.c_str());
      return false;
    }
    // A glyph whose pen ends at x = 8 puts the next glyph's start at 8.
    x = out->strokes.end_x;
  }
  return true;
}

std::string FixedText(double v) {
  char buf[64];
  // Six fixed decimals make the size part of a simple shape's name stable, so 2.5 always becomes
  // "2.500000" and equal sizes find the same entry.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

// Strokes of a simple shape of diameter `size` around the origin.
bool SimpleStrokes(char kind, LONG count, double size, Strokes* s) {
  double r = size / 2;
  // k runs up to n so the last point (k % n = 0) closes the ring on the first. Only that first
  // point is a move.
  auto ring = [&](int n, double phase) {
    for (int k = 0; k <= n; ++k) {
      double a = phase + 2 * kPi * (k % n) / n;
      s->points.push_back({r * std::cos(a), r * std::sin(a), k != 0});
    }
  };
  switch (kind) {
    // 'C' starts on the positive x axis and 'P' a quarter turn later, at the top. Both need 3 to
    // 1024 points.
    case 'C':
      if (count < 3 || count > 1024) return false;
      ring(int(count), 0);
      return true;
    case 'P':
      if (count < 3 || count > 1024) return false;
      ring(int(count), kPi / 2);
      return true;
    case 'S':
      // A square of side `size` centred on the origin, closed by returning to its first corner.
      s->points = {{-r, -r, false}, {r, -r, true}, {r, r, true}, {-r, r, true}, {-r, -r, true}};
      return true;
    case 'X':
      // Two diagonals, each its own stroke because each starts with a move.
      s->points = {{-r, -r, false}, {r, r, true}, {-r, r, false}, {r, -r, true}};
      return true;
    default:
      return false;
  }
}

DWORD NewSimple(HTABLE shapes, char kind, LONG count, double size) {
  // A NaN, infinite, zero or negative size makes no shape.
  if (!std::isfinite(size) || size <= 0) return 0;
  // Kind 'C', count 6 and size 2 give the name "$C:6:2.000000", the form RemakeSimpleShape parses
  // back.
  std::string name = std::string("$") + kind + ":" + std::to_string(count) + ":" + FixedText(size);
  if (DWORD id = FindShape(shapes, name)) return id;
  Strokes s;
  if (!SimpleStrokes(kind, count, size, &s)) {
    DB_TRACE("simple shape '%c' with %d points is not one", kind, int(count));
    return 0;
  }
  return Register(shapes, name, StrokesGraphic(shapes, s, 1.0));
}

}  // namespace

// StrokesGraphic with empty strokes only creates the graphic. The placeholder then gets a move to
// the origin and a visible line to (1, 1, 1), and is registered as kNoShapeName.
DWORD AddPlaceholderShape(HTABLE shapes) {
  Strokes s;
  HGRAPHIC g = StrokesGraphic(shapes, s, 1.0);
  if (!g) return 0;
  VertexStruct a{}, b{};
  a.flags = uint16_t(DB_VRT_FLAGS_NEW & ~DB_VRT_VISIBLE);
  b.x = b.y = b.z = 1;
  b.flags = DB_VRT_FLAGS_NEW;
  HVERTEX va = GraphicVertexAdd(g, &a), vb = va ? GraphicVertexAdd(g, &b) : nullptr;
  if (!vb) {
    GraphicDispose(&g);
    return 0;
  }
  prVertexSetFlags(va, a.flags);
  prVertexSetFlags(vb, b.flags);
  return Register(shapes, kNoShapeName, g);
}

void DisposeAllShapes(HTABLE shapes) {
  if (!shapes) return;
  DWORD cursor = 0;
  std::vector<DWORD> ids;
  // All ids are collected first, so disposing does not change the table while it is being walked.
  for (DWORD id = TableEntryFirst(shapes, &cursor); id; id = TableEntryNext(shapes, &cursor)) ids.push_back(id);
  for (DWORD id : ids) ShapeDispose(shapes, id);
}

std::string ShapeNameOf(HTABLE shapes, DWORD id) {
  if (!shapes || !IsTableEntryExists(shapes, id)) return {};
  // The first call asks for the name's length. The buffer gets one extra byte for the terminator
  // and is then trimmed back to the length.
  LONG n = TableEntryGetName(shapes, id, nullptr, 0);
  std::string name(size_t(n > 0 ? n : 0) + 1, '\0');
  TableEntryGetName(shapes, id, name.data(), LONG(name.size()));
  name.resize(size_t(n > 0 ? n : 0));
  return name;
}

bool ShapeBox(HTABLE shapes, DWORD id, double box[4]) {
  HGRAPHIC g = GraphicOf(shapes, id);
  if (!g) return false;
  bool any = false;
  DB_UINT_PTR pos = 0;
  // box is {min x, min y, max x, max y} over every vertex, pen-up ones included. A shape with no
  // vertices returns false and leaves box untouched.
  for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL)) {
    if (!any) {
      box[0] = box[2] = v->x;
      box[1] = box[3] = v->y;
      any = true;
    }
    box[0] = std::fmin(box[0], v->x);
    box[1] = std::fmin(box[1], v->y);
    box[2] = std::fmax(box[2], v->x);
    box[3] = std::fmax(box[3], v->y);
  }
  return any;
}

DWORD CopyShapeInto(HTABLE from, DWORD id, HTABLE to, const std::string& name) {
  HGRAPHIC src = GraphicOf(from, id);
  if (!src || !to) return 0;
  std::string unique = name;
  // A clashing name gets a counter: if "arrow" is taken the copy becomes "arrow(1)", then
  // "arrow(2)".
  for (int n = 1; FindShape(to, unique); ++n) unique = name + "(" + std::to_string(n) + ")";
  HGRAPHIC g = GraphicNewEx(TableDrawing(to), 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  if (!g) return 0;
  DB_UINT_PTR pos = 0;
  for (HVERTEX v = GraphicVertexFirst(src, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(src, &pos, 0, DB_VRT_MASK_ALL)) {
    VertexStruct c{};
    c.x = v->x;
    c.y = v->y;
    c.z = v->z;
    c.flags = v->flags;
    HVERTEX added = GraphicVertexAdd(g, &c);
    if (!added) {
      GraphicDispose(&g);
      return 0;
    }
    // The flags copied include the visibility bit, so stroke breaks survive the copy.
    prVertexSetFlags(added, v->flags);
  }
  return Register(to, unique, g);
}

DWORD RemakeSimpleShape(HTABLE shapes, const std::string& name) {
  // "$<kind>:<count>:<size>"
  if (name.size() < 6 || name[0] != '$' || name[2] != ':') return 0;
  size_t colon = name.find(':', 3);
  if (colon == std::string::npos) return 0;
  long count = 0;
  double size = 0;
  const char* a = name.data() + 3;
  auto r1 = std::from_chars(a, name.data() + colon, count);
  // Both numbers must use up their whole part. Because NewSimple rebuilds the name with six
  // decimals, "$C:6:2" is looked up and stored as "$C:6:2.000000".
  auto r2 = std::from_chars(name.data() + colon + 1, name.data() + name.size(), size);
  if (r1.ec != std::errc() || r1.ptr != name.data() + colon || r2.ec != std::errc() ||
      r2.ptr != name.data() + name.size())
    return 0;
  return NewSimple(shapes, name[1], LONG(count), size);
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

DRAWBASE_API int ShapeStructNew(ShapeStruct* out, WORD kind, DWORD shapeId, double angle, double scale, double x,
                                double y, DWORD value) {
  // The struct is zeroed first, so every field not passed in is 0.
  if (!out) return 0;
  *out = ShapeStruct{};
  out->kind = kind;
  out->shapeId = shapeId;
  out->angle = angle;
  out->scale = scale;
  out->x = x;
  out->y = y;
  out->value1 = value;
  return 1;
}

DRAWBASE_API HTABLE ShapeGetHandle(HDRAWING drawing) { return DrawingGetTableEx(drawing, DB_DWG_TABLE_SHAPES); }

DRAWBASE_API DWORD ShapeNew(HTABLE shapes, const char* name, HGRAPHIC graphic) {
  if (!IsShapeTable(shapes) || !name || !*name || !graphic) return 0;
  return Guarded<DWORD>(0, [&] { return TableEntryNew(shapes, name, graphic, 0, 0); });
}

DRAWBASE_API DWORD ShapeNewFromSHX(HTABLE shapes, const char* font, const char* name, LONG number) {
  if (!IsShapeTable(shapes) || !font || !IsPlainFontName(font)) {
    DB_TRACE("ShapeNewFromSHX: no table or no plain font name");
    return 0;
  }
  return Guarded<DWORD>(0, [&]() -> DWORD {
    // With a name, an entry stored as "<name>:<font>" is reused without reading the font file.
    // Selection by number always reads the font, since the stored name depends on the selected
    // shape.
    if (name && *name)
      if (DWORD id = FindShape(shapes, std::string(name) + ":" + font)) return id;
    ShapeFont f;
    if (!LoadFont(shapes, font, &f)) return 0;
    const ShapeDef* def = SelectShape(f, name, number);
    if (!def) {
      DB_TRACE("shape font %s has no shape '%s' (%d)", font, name ? name : "", int(number));
      return 0;
    }
    // MakeFontShape looks up the stored name again, so a shape first loaded by number is not
    // duplicated.
    return MakeFontShape(shapes, f, font, *def);
  });
}

DRAWBASE_API DWORD ShapeNewSimple(HTABLE shapes, char kind, LONG count, double size) {
  if (!IsShapeTable(shapes)) return 0;
  return Guarded<DWORD>(0, [&] { return NewSimple(shapes, kind, count, size); });
}

DRAWBASE_API DWORD ShapeNewText(HTABLE shapes, const char* font, const char* text) {
  if (!IsShapeTable(shapes) || !font || !IsPlainFontName(font) || !text) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    // Text shapes are keyed "<font>:<text>", font first, unlike font shapes, which are keyed
    // "<shape>:<font>".
    std::string name = std::string(font) + ":" + text;
    if (DWORD id = FindShape(shapes, name)) return id;
    ShapeFont f;
    if (!LoadFont(shapes, font, &f)) return 0;
    Layout layout;
    // Text with no glyph in the font, including empty text, makes no shape.
    if (!LayOut(f, text, &layout) || layout.starts.empty()) {
      DB_TRACE("shape text '%s' cannot be written with %s", text, font);
      return 0;
    }
    return Register(shapes, name, StrokesGraphic(shapes, layout.strokes, f.UnitScale()));
  });
}

DRAWBASE_API int ShapeDispose(HTABLE shapes, DWORD id) {
  // The graphic is fetched while the entry still exists, because GraphicOf reads it through the
  // table. It is disposed after the entry is deleted.
  HGRAPHIC g = GraphicOf(shapes, id);
  if (!shapes || !IsTableEntryExists(shapes, id)) return 0;
  TableEntryDelete(shapes, id, 0);
  if (g) GraphicDispose(&g);
  return 1;
}

DRAWBASE_API HGRAPHIC ShapeGetGraphic(HTABLE shapes, DWORD id) { return GraphicOf(shapes, id); }

DRAWBASE_API LONG ShapeGetName(HTABLE shapes, DWORD id, char* buffer, LONG size) {
  // The buffer is emptied first, so callers see an empty string even when the table is null.
  if (buffer && size > 0) buffer[0] = 0;
  if (!shapes) return 0;
  return TableEntryGetName(shapes, id, buffer, size);
}

DRAWBASE_API DWORD ShapeGetID(HTABLE shapes, const char* name) {
  if (!shapes || !name) return 0;
  DWORD cursor = 0;
  return TableEntryGetIDFirst(shapes, &cursor, name);
}

DRAWBASE_API LONG ShapeGetDefaultName(char* buffer, LONG size) {
  return LONG(platform::CopyToBuffer(std::string_view(kDefaultShapeName), buffer, size > 0 ? uint32_t(size) : 0));
}

DRAWBASE_API LONG ShapeLoadAll(HTABLE shapes, const char* font) {
  if (!IsShapeTable(shapes) || !font || !IsPlainFontName(font)) return -1;
  return Guarded<LONG>(-1, [&]() -> LONG {
    ShapeFont f;
    if (!LoadFont(shapes, font, &f)) return -1;
    // Counts shapes made now or already present. Shapes whose bytes fail to run are skipped and
    // not counted.
    LONG n = 0;
    for (const auto& [number, def] : f.shapes)
      if (MakeFontShape(shapes, f, font, def)) ++n;
    return n;
  });
}

DRAWBASE_API LONG ShapeDeleteUnused(HDRAWING drawing) {
  HTABLE shapes = ShapeGetHandle(drawing);
  HTABLE styles = DrawingGetTableEx(drawing, DB_DWG_TABLE_LINESTYLES);
  if (!shapes) return 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    std::vector<bool> used;
    auto mark = [&](DWORD id) {
      // The used flags grow on demand up to the highest id marked. Table ids past the end count as
      // unused.
      if (id >= used.size()) used.resize(size_t(id) + 1, false);
      used[id] = true;
    };
    DWORD cursor = 0;
    for (DWORD id = styles ? TableEntryFirst(styles, &cursor) : 0; id; id = TableEntryNext(styles, &cursor)) {
      auto* rec = static_cast<const LineStyleStruct*>(TableEntryGetData(styles, id, nullptr));
      if (!rec) continue;
      // Only slots below both count and DB_LS_MAX_ITEMS are read, and only slots whose kind is not
      // DB_SHAPE_NONE mark their shape.
      for (int i = 0; i < rec->count && i < DB_LS_MAX_ITEMS; ++i)
        if (rec->shapes[i].kind != DB_SHAPE_NONE) mark(rec->shapes[i].shapeId);
    }
    // The placeholder is always kept. When it is absent, marking id 0 changes nothing, because the
    // walk below never yields id 0.
    mark(FindShape(shapes, kNoShapeName));
    std::vector<DWORD> unused;
    cursor = 0;
    for (DWORD id = TableEntryFirst(shapes, &cursor); id; id = TableEntryNext(shapes, &cursor))
      if (id >= used.size() || !used[id]) unused.push_back(id);
    for (DWORD id : unused) ShapeDispose(shapes, id);
    return LONG(unused.size());
  });
}

DRAWBASE_API HMATRIX ShapeGetDrawMatrix(const ShapeStruct* shape, const VertexStruct* at, const VertexStruct* toward) {
  if (!shape || !at) return nullptr;
  double phi = 0;
  if (toward) {
    double dx = toward->x - at->x, dy = toward->y - at->y;
    // A direction is used only when toward differs from at by more than 1e-7 in x or y. Otherwise
    // phi stays 0 and only the shape's own angle applies.
    if (std::fabs(dx) > 1e-7 || std::fabs(dy) > 1e-7) phi = std::atan2(dy, dx);
  }
  HMATRIX m = MatrixSingle();
  if (!m) return nullptr;
  double s = shape->scale, a = phi + shape->angle;
  double c = std::cos(a), n = std::sin(a), cp = std::cos(phi), sp = std::sin(phi);
  // The upper 2x2 block is scale times a rotation by phi + angle. z is only scaled.
  m->m[0] = s * c;
  m->m[1] = s * n;
  m->m[4] = -s * n;
  m->m[5] = s * c;
  m->m[10] = s;
  // The shape's offset is rotated by the path direction phi alone, then added to at. With phi =
  // 90° and offset (1, 0), the origin moves to at + (0, 1).
  m->m[12] = at->x + shape->x * cp - shape->y * sp;
  m->m[13] = at->y + shape->x * sp + shape->y * cp;
  m->m[14] = at->z;
  return m;
}

DRAWBASE_API LONG ShapeCreateMatrixesForText(HTABLE shapes, const char* font, const char* text, HMATRIX* matrices,
                                             LONG max) {
  if (!font || !IsPlainFontName(font) || !text) return -1;
  return Guarded<LONG>(-1, [&]() -> LONG {
    ShapeFont f;
    if (!LoadFont(shapes, font, &f)) return -1;
    Layout layout;
    if (!LayOut(f, text, &layout)) return -1;
    double u = f.UnitScale();
    LONG placed = 0;
    // Without a matrices array every glyph is only counted, so a first call with null can size the
    // array. With an array, at most max matrices are filled.
    for (double start : layout.starts) {
      if (matrices) {
        if (placed >= max) break;
        HMATRIX m = MatrixSingle();
        if (!m) throw std::bad_alloc();
        // Each matrix scales uniformly by the unit scale and shifts along x to the glyph's start.
        // The y offset stays 0.
        m->m[0] = m->m[5] = m->m[10] = u;
        m->m[12] = start * u;
        matrices[placed] = m;
      }
      ++placed;
    }
    return placed;
  });
}

}  // extern "C"
