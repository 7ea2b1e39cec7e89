// The per-property accessors: a graphic's layer and the fields of the shared style records it
// refers to (pen, brush, text style, 3D style; app/ keeps the tables, keyed by the records'
// bytes, so equal attributes are one entry). A setter makes the changed record, finds or adds
// it in its table and points the graphic at it.
//
// Object styles: a graphic with an object style reads an unset (-1) value from the style's
// prototype (the first graphic of the style's tree with the same method), asked once and never
// through the prototype's own style. A setter on such a graphic stores the value only when it
// equals the prototype's; any other value is stored as -1, so the graphic keeps following its
// style.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/property_internal.h"

#include "platform/boundary.h"
#include "tables/table_base.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/property.h>
#include <drawbase/styles.h>

#include <cfloat>
#include <cstring>

using drawbase::platform::Guarded;

namespace drawbase::graphics {

namespace {

// The order of these kinds is also the index order of kStyleSlots, and Field and KindOf rely on
// the same order; a new kind has to be added to all three together.
enum StyleKind { kPen, kBrush, kText, k3D };
// The table slot each style kind's table has in the application, passed to AppGetTableEx by
// StyleTable.
constexpr int kStyleSlots[4] = {4, 10, 12, 27};

// Returns a reference, so Write can store a new entry id straight into the graphic. Any kind that
// is not pen, brush or text falls to the 3D style field.
DB_UINT_PTR& Field(GraphicStruct* g, StyleKind kind) {
  switch (kind) {
    case kPen: return g->pen;
    case kBrush: return g->brush;
    case kText: return g->text_style;
    default: return g->style_3d;
  }
}

// The tables belong to the application of the graphic's drawing. A graphic outside any drawing, or
// a drawing with no application, falls back to the current application. With neither, the result
// is null, and then Read returns built-in defaults and Write fails.
HTABLE StyleTable(GraphicStruct* g, StyleKind kind) {
  HAPP app = nullptr;
  if (DrawingStruct* d = DrawingOf(g)) app = AppOfDrawing(d);
  if (!app) app = AppGetCurrentApp();
  return app ? AppGetTableEx(app, kStyleSlots[kind]) : nullptr;
}

// Built-in records, used by Read only when neither the graphic's entry nor entry 1 of the table
// can be read.
template <typename R>
R Defaults();
template <>
DbPenStyle Defaults() { return {1.0, 0.0, -3, 2, -2, 0x82}; }
template <>
DbBrushStyle Defaults() { return {1.0, 0.0, -5, 0, 0.0, 0.0, 0x80, 0}; }
template <>
DbTextStyle Defaults() { return {0, 0, 1.0, 1, -3, -7, 0, 1, 0, 0.0}; }
template <>
Db3DStyle Defaults() { return {5, 0, 0, 0, 0.0}; }

// Maps a record type to its kind at compile time, so Read and Write pick the field and table from
// the template argument alone.
template <typename R>
constexpr StyleKind KindOf();
template <>
constexpr StyleKind KindOf<DbPenStyle>() { return kPen; }
template <>
constexpr StyleKind KindOf<DbBrushStyle>() { return kBrush; }
template <>
constexpr StyleKind KindOf<DbTextStyle>() { return kText; }
template <>
constexpr StyleKind KindOf<Db3DStyle>() { return k3D; }

// The graphic's record of kind R; the table's first entry (the default) when it has none, and
// the built-in defaults when the tables are not there.
template <typename R>
R Read(GraphicStruct* g) {
  // Entry ids start at 1 here: an id of 0 means the graphic has no record of this kind yet.
  constexpr StyleKind kind = KindOf<R>();
  DB_UINT_PTR id = Field(g, kind);
  HTABLE t = StyleTable(g, kind);
  // The graphic's own id is tried first, then entry 1. For example, with id 0 the first pass is
  // skipped, and entry 1 is returned if it holds at least sizeof(R) bytes.
  for (DB_UINT_PTR at : {id, DB_UINT_PTR(1)}) {
    if (!t || !at) continue;
    const void* data = TableEntryGetData(t, DWORD(at), nullptr);
    // An entry shorter than the record is not read, so a short or foreign block never supplies a
    // partial record; the next candidate is tried instead.
    if (data && DBAPIMemSize(data) >= sizeof(R)) {
      R r;
      std::memcpy(&r, data, sizeof r);
      return r;
    }
  }
  // Also reached when the table is missing, since both passes skip on a null table.
  return Defaults<R>();
}

// Points the graphic at the entry holding `r`, adding one when none does.
template <typename R>
bool Write(GraphicStruct* g, const R& r) {
  // The record is matched by its bytes, so two graphics with equal attributes share one entry and
  // its id.
  constexpr StyleKind kind = KindOf<R>();
  HTABLE t = StyleTable(g, kind);
  // Without a table, or a table with no inner table object, nothing can be stored; the graphic
  // keeps its old id and the caller gets 0.
  if (!t || !t->table) return false;
  DWORD cursor = 0;
  DWORD id = t->table->EntryFindDataFirst(&r, sizeof r, &cursor);
  if (!id) {
    // A new block holds the copy handed to the table. It is disposed here only when TableEntryNew
    // refuses it, so no block is left behind on either failure path.
    void* block = DBAPINewEx(sizeof r);
    if (!block) return false;
    std::memcpy(block, &r, sizeof r);
    id = TableEntryNew(t, nullptr, block, sizeof r, 0);
    if (!id) {
      DBAPIDisposeEx(block);
      return false;
    }
  }
  // The drawing is marked modified only when the id really changes. Setting a value the graphic
  // already has finds the same entry and touches nothing.
  if (Field(g, kind) != id) {
    Field(g, kind) = id;
    TouchGraphic(g);
  }
  return true;
}

// A field of a record kind: how to read it from a record and store it into one.
template <typename R, typename V>
struct Accessor {
  // Captureless lambdas from the field macros convert to these function pointers, so every
  // accessor is a constant pair with no state.
  V (*get)(const R&);
  void (*set)(R&, V);
};

// Works for both field types: -1 for LONG, -1.0 for double. A double field holding -1.0 therefore
// reads as unset too.
template <typename V>
bool IsUnset(V v) {
  return v == V(-1);
}

// The value of a field, with an unset value taken from the object style's prototype.
template <typename R, typename V>
V GetField(GraphicStruct* g, Accessor<R, V> a, V failure) {
  // Getters accept any graphic that passes IsGraphic, while setters also require IsLive. The
  // failure value is what a rejected handle reads as.
  if (!IsGraphic(g)) return failure;
  V v = a.get(Read<R>(g));
  // The prototype's value is read from its own record only. StylePrototype returns null for the
  // prototype itself, so an unset value there stays -1 rather than chaining further.
  if (IsUnset(v))
    if (GraphicStruct* proto = StylePrototype(g)) v = a.get(Read<R>(proto));
  return v;
}

// Reads the graphic's whole record, changes one field and writes the record back. Write then finds
// or adds the matching table entry.
template <typename R, typename V>
int SetField(GraphicStruct* g, Accessor<R, V> a, V value) {
  if (!IsLive(g)) return 0;
  return Guarded<int>(0, [&]() -> int {
    // For example, if the prototype's pen colour is 5, setting 5 stores 5, but setting 7 stores
    // -1, so later reads still give 5. A graphic without an object style stores whatever it is
    // given.
    if (GraphicStruct* proto = StylePrototype(g))
      if (!(a.get(Read<R>(proto)) == value)) value = V(-1);
    // The record is read after the prototype check, so the other fields keep the graphic's current
    // values, including any that are unset.
    R r = Read<R>(g);
    a.set(r, value);
    return Write(g, r) ? 1 : 0;
  });
}

// A bit field of a 32-bit flags word: `shift` and `width` bits; the all-ones value stands for
// unset (-1) in fields that can follow a style.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1); }
// The value is cut to the field's width by the mask. For example, word 0x82 with shift 0, width 4
// and value 15 gives 0x8F; a value of 20 in the same field keeps only its low four bits, 4.
uint32_t WithBits(uint32_t word, int shift, int width, uint32_t value) {
  uint32_t mask = ((1u << width) - 1) << shift;
  return (word & ~mask) | ((value << shift) & mask);
}

// Range checks of the small fields: a value outside is refused.
bool InRange(LONG v, LONG lo, LONG hi) { return v >= lo && v <= hi; }

}  // namespace

// Cosmetic graphics never mark their drawing modified, and neither does a graphic outside a
// drawing. The false argument is passed through unchanged to MarkDrawingModified.
void TouchGraphic(GraphicStruct* g) {
  if (Has(g, DB_GRF_COSMETIC)) return;
  if (DrawingStruct* d = DrawingOf(g)) MarkDrawingModified(d, false);
}

// The first style word is the graphic's style tree id; zero means it has no object style.
GraphicStruct* StylePrototype(GraphicStruct* g) {
  DWORD tree = g->style_word[0];
  if (!tree) return nullptr;
  DrawingStruct* d = DrawingOf(g);
  // A graphic not placed in a drawing may still be mapped into one, and that drawing's
  // property-tree table is searched instead.
  if (!d) d = g->mapped_in;
  if (!d) return nullptr;
  HTABLE trees = DrawingGetTableEx(d, DB_DWG_TABLE_PROPERTYTREES);
  if (!trees) return nullptr;
  auto* block = static_cast<GraphicStruct*>(TableEntryGetData(trees, tree, nullptr));
  // The tree's table entry must itself be a graphic with children; otherwise the style is treated
  // as having no prototype.
  if (!IsGraphic(block) || !block->first_child) return nullptr;
  GraphicStruct* c = block->first_child;
  // The children form a ring through next, so the walk stops once it is back at the first child.
  // Every child is visited at most once.
  do {
    // Only the first child with the same regen method counts. When that child is the graphic
    // itself, there is no prototype, which keeps a prototype from reading through its own style.
    if (c->regen_method == g->regen_method) return c == g ? nullptr : c;
    c = c->next;
  } while (c != block->first_child);
  return nullptr;
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

namespace {

// ---- the fields, by record ----
#define PEN_FIELD(NAME, TYPE, EXPR_GET, STMT_SET)                                         \
  const Accessor<DbPenStyle, TYPE> NAME{[](const DbPenStyle& r) -> TYPE { return EXPR_GET; }, \
                                        [](DbPenStyle& r, TYPE v) { STMT_SET; }}
// Like PEN_FIELD, these macros each define a constant Accessor whose getter evaluates EXPR_GET on
// the record r and whose setter runs STMT_SET with the new value v.
#define BRUSH_FIELD(NAME, TYPE, EXPR_GET, STMT_SET)                                             \
  const Accessor<DbBrushStyle, TYPE> NAME{[](const DbBrushStyle& r) -> TYPE { return EXPR_GET; }, \
                                          [](DbBrushStyle& r, TYPE v) { STMT_SET; }}
#define TEXT_FIELD(NAME, TYPE, EXPR_GET, STMT_SET)                                            \
  const Accessor<DbTextStyle, TYPE> NAME{[](const DbTextStyle& r) -> TYPE { return EXPR_GET; }, \
                                         [](DbTextStyle& r, TYPE v) { STMT_SET; }}
#define SOLID_FIELD(NAME, TYPE, EXPR_GET, STMT_SET)                                       \
  const Accessor<Db3DStyle, TYPE> NAME{[](const Db3DStyle& r) -> TYPE { return EXPR_GET; }, \
                                       [](Db3DStyle& r, TYPE v) { STMT_SET; }}

// Pen flags: bits 0-3 the pattern alignment (15: unset), 0x10 geometric width, 0x20 colour
// converted against the background; 0x80 is kept as it is.
PEN_FIELD(kPenColor, LONG, r.color, r.color = v);
PEN_FIELD(kPenStyle, LONG, r.lineStyle, r.lineStyle = v);
PEN_FIELD(kPenScale, double, r.scale, r.scale = v);
PEN_FIELD(kPenWidth, double, r.width, r.width = v);
// The four-bit value 15 is the unset marker. Getting maps 15 to -1, and setting -1 stores 15, so
// -1 to 14 are the storable alignments.
PEN_FIELD(kPenAlignment, LONG, Bits(r.flags, 0, 4) == 15 ? -1 : LONG(Bits(r.flags, 0, 4)),
          r.flags = WithBits(r.flags, 0, 4, v == -1 ? 15u : uint32_t(v)));
PEN_FIELD(kScaleSystem, LONG, r.mode, r.mode = v);
// Any nonzero value is stored as 1, so the getter only ever returns 0 or 1; the same holds for the
// other one-bit flags below.
PEN_FIELD(kWidthGeometric, LONG, LONG(Bits(r.flags, 4, 1)), r.flags = WithBits(r.flags, 4, 1, uint32_t(v != 0)));
PEN_FIELD(kConvertPenColor, LONG, LONG(Bits(r.flags, 5, 1)), r.flags = WithBits(r.flags, 5, 1, uint32_t(v != 0)));

// Brush flags: bits 8-9 hatch cross, 10-11 draw mode, 12-13 origin mode, 14 colour converted
// against the background, 16-23 transparency, 24-25 gradient fit mode, 26-27 gradient centre
// mode; 0x80 is kept as it is. The hatch background colour is kept complemented in the
// reserved word, so that the zero of the default record reads as unset (-1).
BRUSH_FIELD(kBrushColor, LONG, r.color, r.color = v);
BRUSH_FIELD(kBrushStyle, LONG, r.style, r.style = v);
BRUSH_FIELD(kBrushScale, double, r.scale, r.scale = v);
BRUSH_FIELD(kBrushAngle, double, r.angle, r.angle = v);
// Complemented both ways. Setting 5 stores ~5, which is -6, and reading gives ~(-6), which is 5; a
// zero word reads as -1.
BRUSH_FIELD(kHatchBG, LONG, ~r.reserved1, r.reserved1 = ~v);
BRUSH_FIELD(kHatchCross, LONG, LONG(Bits(r.flags, 8, 2)), r.flags = WithBits(r.flags, 8, 2, uint32_t(v)));
BRUSH_FIELD(kDrawMode, LONG, LONG(Bits(r.flags, 10, 2)), r.flags = WithBits(r.flags, 10, 2, uint32_t(v)));
BRUSH_FIELD(kOriginMode, LONG, LONG(Bits(r.flags, 12, 2)), r.flags = WithBits(r.flags, 12, 2, uint32_t(v)));
BRUSH_FIELD(kConvertBrush, LONG, LONG(Bits(r.flags, 14, 1)), r.flags = WithBits(r.flags, 14, 1, uint32_t(v != 0)));
// Eight bits are reserved here, but the public setter accepts only 0 to 100.
BRUSH_FIELD(kTransparency, LONG, LONG(Bits(r.flags, 16, 8)), r.flags = WithBits(r.flags, 16, 8, uint32_t(v)));
BRUSH_FIELD(kGFFit, LONG, LONG(Bits(r.flags, 24, 2)), r.flags = WithBits(r.flags, 24, 2, uint32_t(v)));
BRUSH_FIELD(kGFCenter, LONG, LONG(Bits(r.flags, 26, 2)), r.flags = WithBits(r.flags, 26, 2, uint32_t(v)));

// Text style: the second reserved word holds bit 0 backward, bit 1 upside down and bits 2-9
// the transformation.
TEXT_FIELD(kTextStyle, LONG, r.style, r.style = v);
TEXT_FIELD(kTextFormat, LONG, r.format, r.format = v);
TEXT_FIELD(kTextHeight, double, r.height, r.height = v);
TEXT_FIELD(kTextMode, LONG, r.mode, r.mode = v);
TEXT_FIELD(kTextSlant, double, r.obliquity, r.obliquity = v);
TEXT_FIELD(kTextFont, LONG, r.font, r.font = v);
TEXT_FIELD(kTextBG, LONG, r.background, r.background = v);
// Only bit 0 of the second reserved word is changed; the other bits, including the transformation,
// are kept by WithBits.
TEXT_FIELD(kTextBackward, LONG, LONG(Bits(uint32_t(r.reserved2), 0, 1)),
           r.reserved2 = int32_t(WithBits(uint32_t(r.reserved2), 0, 1, uint32_t(v != 0))));
TEXT_FIELD(kTextUpsideDown, LONG, LONG(Bits(uint32_t(r.reserved2), 1, 1)),
           r.reserved2 = int32_t(WithBits(uint32_t(r.reserved2), 1, 1, uint32_t(v != 0))));
// Bits 2 to 9 sit above the two flag bits, so all three text fields share one word without
// overlapping.
TEXT_FIELD(kTextTransformation, LONG, LONG(Bits(uint32_t(r.reserved2), 2, 8)),
           r.reserved2 = int32_t(WithBits(uint32_t(r.reserved2), 2, 8, uint32_t(v))));

// 3D style: the reserved word holds bit 0 "material uses the pen colour" and bits 1-8 the
// solid mode.
SOLID_FIELD(kThickness, double, r.thickness, r.thickness = v);
SOLID_FIELD(kThicknessBody, LONG, r.body, r.body = v);
SOLID_FIELD(kMaterial, LONG, r.material, r.material = v);
SOLID_FIELD(kMaterialImage, LONG, r.materialImage, r.materialImage = v);
// The material pen-colour flag and the solid mode share the first reserved word at bit 0 and bits
// 1 to 8.
SOLID_FIELD(kMaterialPenColor, LONG, LONG(Bits(uint32_t(r.reserved1), 0, 1)),
            r.reserved1 = int32_t(WithBits(uint32_t(r.reserved1), 0, 1, uint32_t(v != 0))));
SOLID_FIELD(kSolidMode, LONG, LONG(Bits(uint32_t(r.reserved1), 1, 8)),
            r.reserved1 = int32_t(WithBits(uint32_t(r.reserved1), 1, 8, uint32_t(v))));

// Only the caller's value is checked: an out-of-range value returns 0 before the graphic is read.
// SetField may still replace an in-range value with -1 to follow the object style.
template <typename R, typename V>
int SetChecked(HGRAPHIC g, Accessor<R, V> a, V v, LONG lo, LONG hi) {
  if (!InRange(LONG(v), lo, hi)) return 0;
  return SetField(g, a, v);
}

}  // namespace

// ---- accessors used by the property routing ----
namespace drawbase::graphics {

// These internal accessors return bool for the property routing, turning SetField's 0 or 1 into
// false or true.
bool SetThickness(GraphicStruct* g, double v) { return SetField(g, kThickness, v) != 0; }
bool SetThicknessBody(GraphicStruct* g, LONG v) { return SetField(g, kThicknessBody, v) != 0; }
LONG GetMaterial(GraphicStruct* g) { return GetField(g, kMaterial, LONG(0)); }
bool SetMaterial(GraphicStruct* g, LONG v) { return SetField(g, kMaterial, v) != 0; }
LONG GetMaterialImage(GraphicStruct* g) { return GetField(g, kMaterialImage, LONG(0)); }
bool SetMaterialImage(GraphicStruct* g, LONG v) { return SetField(g, kMaterialImage, v) != 0; }
LONG GetMaterialPenColor(GraphicStruct* g) { return GetField(g, kMaterialPenColor, LONG(0)); }
bool SetMaterialPenColor(GraphicStruct* g, LONG v) { return SetField(g, kMaterialPenColor, v) != 0; }
LONG GetSolidMode(GraphicStruct* g) { return GetField(g, kSolidMode, LONG(0)); }
// The solid mode has eight bits, so values from 0 to 255 are accepted and -1 is refused from the
// caller.
bool SetSolidMode(GraphicStruct* g, LONG v) { return InRange(v, 0, 255) && SetField(g, kSolidMode, v) != 0; }
LONG GetTextBackward(GraphicStruct* g) { return GetField(g, kTextBackward, LONG(0)); }
bool SetTextBackward(GraphicStruct* g, LONG v) { return SetField(g, kTextBackward, v) != 0; }
LONG GetTextUpsideDown(GraphicStruct* g) { return GetField(g, kTextUpsideDown, LONG(0)); }
bool SetTextUpsideDown(GraphicStruct* g, LONG v) { return SetField(g, kTextUpsideDown, v) != 0; }
LONG GetTextTransformation(GraphicStruct* g) { return GetField(g, kTextTransformation, LONG(0)); }
bool SetTextTransformation(GraphicStruct* g, LONG v) {
  return InRange(v, 0, 255) && SetField(g, kTextTransformation, v) != 0;
}

}  // namespace drawbase::graphics

// The layer is a field of the graphic itself, not of a shared record, but it follows the object
// style in the same way: -1 reads as the prototype's layer.
DRAWBASE_API LONG GraphicGetLayer(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return 0;
  LONG layer = graphic->layer;
  if (layer == -1)
    if (GraphicStruct* proto = StylePrototype(graphic)) layer = proto->layer;
  return layer;
}

DRAWBASE_API int GraphicSetLayer(HGRAPHIC graphic, LONG layer) {
  // -1 is allowed and means the graphic follows its object style; anything below it is refused.
  if (!IsLive(graphic) || layer < -1) return 0;
  // With an object style, any layer other than the prototype's is stored as -1, so the graphic
  // goes on showing the prototype's layer.
  if (GraphicStruct* proto = StylePrototype(graphic))
    if (proto->layer != layer) layer = -1;
  // Returns 1 even when nothing changed; the drawing is marked modified only on a real change.
  if (graphic->layer != layer) {
    graphic->layer = layer;
    TouchGraphic(graphic);
  }
  return 1;
}

// Every public getter returns 0 or 0.0 for a handle IsGraphic rejects; every setter returns 1 on
// success and 0 otherwise.
DRAWBASE_API LONG GraphicGetPenColor(HGRAPHIC g) { return GetField(g, kPenColor, LONG(0)); }
DRAWBASE_API int GraphicSetPenColor(HGRAPHIC g, LONG v) { return SetField(g, kPenColor, v); }
DRAWBASE_API LONG GraphicGetPenStyle(HGRAPHIC g) { return GetField(g, kPenStyle, LONG(0)); }
DRAWBASE_API int GraphicSetPenStyle(HGRAPHIC g, LONG v) { return SetField(g, kPenStyle, v); }
DRAWBASE_API double GraphicGetPenScale(HGRAPHIC g) { return GetField(g, kPenScale, 0.0); }
DRAWBASE_API int GraphicSetPenScale(HGRAPHIC g, double v) { return SetField(g, kPenScale, v); }
DRAWBASE_API double GraphicGetPenWidth(HGRAPHIC g) { return GetField(g, kPenWidth, 0.0); }
DRAWBASE_API int GraphicSetPenWidth(HGRAPHIC g, double v) { return SetField(g, kPenWidth, v); }
DRAWBASE_API LONG GraphicGetPenAlignment(HGRAPHIC g) { return GetField(g, kPenAlignment, LONG(0)); }
DRAWBASE_API int GraphicSetPenAlignment(HGRAPHIC g, LONG v) { return SetChecked(g, kPenAlignment, v, -1, 14); }
DRAWBASE_API LONG GraphicGetScaleSystem(HGRAPHIC g) { return GetField(g, kScaleSystem, LONG(0)); }
DRAWBASE_API int GraphicSetScaleSystem(HGRAPHIC g, LONG v) { return SetChecked(g, kScaleSystem, v, -1, 4); }
DRAWBASE_API LONG GraphicGetWidthGeometric(HGRAPHIC g) { return GetField(g, kWidthGeometric, LONG(0)); }
DRAWBASE_API int GraphicSetWidthGeometric(HGRAPHIC g, LONG v) { return SetField(g, kWidthGeometric, v); }
DRAWBASE_API LONG GraphicGetConvertPenColor(HGRAPHIC g) { return GetField(g, kConvertPenColor, LONG(0)); }
DRAWBASE_API int GraphicSetConvertPenColor(HGRAPHIC g, LONG v) { return SetField(g, kConvertPenColor, v); }

DRAWBASE_API LONG GraphicGetBrushColor(HGRAPHIC g) { return GetField(g, kBrushColor, LONG(0)); }
DRAWBASE_API int GraphicSetBrushColor(HGRAPHIC g, LONG v) { return SetField(g, kBrushColor, v); }
DRAWBASE_API LONG GraphicGetBrushStyle(HGRAPHIC g) { return GetField(g, kBrushStyle, LONG(0)); }
DRAWBASE_API int GraphicSetBrushStyle(HGRAPHIC g, LONG v) { return SetField(g, kBrushStyle, v); }
DRAWBASE_API double GraphicGetBrushScale(HGRAPHIC g) { return GetField(g, kBrushScale, 0.0); }
DRAWBASE_API int GraphicSetBrushScale(HGRAPHIC g, double v) { return SetField(g, kBrushScale, v); }
DRAWBASE_API double GraphicGetBrushAngle(HGRAPHIC g) { return GetField(g, kBrushAngle, 0.0); }
DRAWBASE_API int GraphicSetBrushAngle(HGRAPHIC g, double v) { return SetField(g, kBrushAngle, v); }
DRAWBASE_API LONG GraphicGetHatchBGColor(HGRAPHIC g) { return GetField(g, kHatchBG, LONG(0)); }
DRAWBASE_API int GraphicSetHatchBGColor(HGRAPHIC g, LONG v) { return SetField(g, kHatchBG, v); }
// The brush background colour and the hatch background colour are the same stored value under two
// names.
DRAWBASE_API LONG GraphicGetBrushBackgroundColor(HGRAPHIC g) { return GraphicGetHatchBGColor(g); }
DRAWBASE_API int GraphicSetBrushBackgroundColor(HGRAPHIC g, LONG v) { return GraphicSetHatchBGColor(g, v); }
DRAWBASE_API LONG GraphicGetHatchCross(HGRAPHIC g) { return GetField(g, kHatchCross, LONG(0)); }
DRAWBASE_API int GraphicSetHatchCross(HGRAPHIC g, LONG v) { return SetChecked(g, kHatchCross, v, 0, 3); }
DRAWBASE_API LONG GraphicGetBrushWinding(HGRAPHIC g) { return GetField(g, kDrawMode, LONG(0)); }
DRAWBASE_API int GraphicSetBrushWinding(HGRAPHIC g, LONG v) { return SetChecked(g, kDrawMode, v, 0, 3); }
DRAWBASE_API LONG GraphicGetBrushOriginByEntity(HGRAPHIC g) { return GetField(g, kOriginMode, LONG(0)); }
DRAWBASE_API int GraphicSetBrushOriginByEntity(HGRAPHIC g, LONG v) { return SetChecked(g, kOriginMode, v, 0, 3); }
DRAWBASE_API LONG GraphicGetConvertBrushColor(HGRAPHIC g) { return GetField(g, kConvertBrush, LONG(0)); }
DRAWBASE_API int GraphicSetConvertBrushColor(HGRAPHIC g, LONG v) { return SetField(g, kConvertBrush, v); }
DRAWBASE_API LONG GraphicGetBrushTransparency(HGRAPHIC g) { return GetField(g, kTransparency, LONG(0)); }
DRAWBASE_API int GraphicSetBrushTransparency(HGRAPHIC g, LONG v) { return SetChecked(g, kTransparency, v, 0, 100); }
DRAWBASE_API LONG GraphicGetGFFitMode(HGRAPHIC g) { return GetField(g, kGFFit, LONG(0)); }
DRAWBASE_API int GraphicSetGFFitMode(HGRAPHIC g, LONG v) { return SetChecked(g, kGFFit, v, 0, 3); }
DRAWBASE_API LONG GraphicGetGFCenterPointMode(HGRAPHIC g) { return GetField(g, kGFCenter, LONG(0)); }
DRAWBASE_API int GraphicSetGFCenterPointMode(HGRAPHIC g, LONG v) { return SetChecked(g, kGFCenter, v, 0, 3); }

// Either output pointer may be null and is then skipped. The offset is read straight from the
// graphic's brush record, without the unset rule or a prototype.
DRAWBASE_API int GraphicGetBrushOriginOffset(HGRAPHIC g, double* x, double* y) {
  if (!IsGraphic(g)) return 0;
  DbBrushStyle b = Read<DbBrushStyle>(g);
  if (x) *x = b.originX;
  if (y) *y = b.originY;
  return 1;
}

// Unlike SetField, no prototype comparison is made: both coordinates are stored as given, in one
// write.
DRAWBASE_API int GraphicSetBrushOriginOffset(HGRAPHIC g, double x, double y) {
  if (!IsLive(g)) return 0;
  return Guarded<int>(0, [&] {
    DbBrushStyle b = Read<DbBrushStyle>(g);
    b.originX = x;
    b.originY = y;
    return Write(g, b) ? 1 : 0;
  });
}

// The gradient's focus scale is the graphic's own (its second style word, as float bits).
DRAWBASE_API float GraphicGetGFFocusScale(HGRAPHIC g) {
  if (!IsGraphic(g)) return 0;
  float f;
  // Copied as raw bytes from the word rather than converted, so the float's bit pattern is kept
  // exactly.
  std::memcpy(&f, &g->style_word[1], sizeof f);
  return f;
}

DRAWBASE_API int GraphicSetGFFocusScale(HGRAPHIC g, float scale) {
  // The comparison scale == scale is false only for NaN, so a NaN scale is refused and never
  // stored.
  if (!IsLive(g) || !(scale == scale)) return 0;
  std::memcpy(&g->style_word[1], &scale, sizeof scale);
  TouchGraphic(g);
  return 1;
}

// The six outputs come from the graphic's extents, not from any stored gradient points.
DRAWBASE_API int GraphicGetGFPoints(HGRAPHIC g, double* points6) {
  if (!IsGraphic(g) || !points6) return 0;
  ExtentsStruct box;
  // An extents box whose entry 0 exceeds entry 1 is taken as empty, and the call fails without
  // writing to points6.
  if (!GraphicGetExtents(g, &box, nullptr, DB_GRF_MASK_ALL, 0, 0, 0) || box.box[0] > box.box[1]) return 0;
  // The first three outputs are box entries 0, 2 and 4, and the last three are entries 1, 3 and 5.
  const double p[6] = {box.box[0], box.box[2], box.box[4], box.box[1], box.box[3], box.box[5]};
  std::memcpy(points6, p, sizeof p);
  return 1;
}

DRAWBASE_API int GraphicSetGFPoints(HGRAPHIC, const double*) { return 0; }

DRAWBASE_API LONG GraphicGetTextStyle(HGRAPHIC g) { return GetField(g, kTextStyle, LONG(0)); }
DRAWBASE_API int GraphicSetTextStyle(HGRAPHIC g, LONG v) { return SetField(g, kTextStyle, v); }
DRAWBASE_API LONG GraphicGetTextFormat(HGRAPHIC g) { return GetField(g, kTextFormat, LONG(0)); }
DRAWBASE_API int GraphicSetTextFormat(HGRAPHIC g, LONG v) { return SetField(g, kTextFormat, v); }
DRAWBASE_API double GraphicGetTextHeight(HGRAPHIC g) { return GetField(g, kTextHeight, 0.0); }
DRAWBASE_API int GraphicSetTextHeight(HGRAPHIC g, double v) { return SetField(g, kTextHeight, v); }
DRAWBASE_API LONG GraphicGetTextMode(HGRAPHIC g) { return GetField(g, kTextMode, LONG(0)); }
DRAWBASE_API int GraphicSetTextMode(HGRAPHIC g, LONG v) { return SetField(g, kTextMode, v); }
DRAWBASE_API double GraphicGetTextGlyphSlant(HGRAPHIC g) { return GetField(g, kTextSlant, 0.0); }
DRAWBASE_API int GraphicSetTextGlyphSlant(HGRAPHIC g, double v) { return SetField(g, kTextSlant, v); }
DRAWBASE_API LONG GraphicGetTextFont(HGRAPHIC g) { return GetField(g, kTextFont, LONG(0)); }
DRAWBASE_API int GraphicSetTextFont(HGRAPHIC g, LONG v) { return SetField(g, kTextFont, v); }
DRAWBASE_API LONG GraphicGetTextBGColor(HGRAPHIC g) { return GetField(g, kTextBG, LONG(0)); }
DRAWBASE_API int GraphicSetTextBGColor(HGRAPHIC g, LONG v) { return SetField(g, kTextBG, v); }
DRAWBASE_API double GraphicGetThickness(HGRAPHIC g) { return GetField(g, kThickness, 0.0); }
DRAWBASE_API LONG GraphicGetThicknessBody(HGRAPHIC g) { return GetField(g, kThicknessBody, LONG(0)); }

// The style tree id is returned as stored; 0 means the graphic has no object style.
DRAWBASE_API LONG GraphicGetStyleTree(HGRAPHIC g) { return IsGraphic(g) ? LONG(g->style_word[0]) : 0; }

// Negative ids are refused. Setting 0 removes the object style, since StylePrototype then finds no
// tree.
DRAWBASE_API int GraphicSetStyleTree(HGRAPHIC g, LONG tree) {
  if (!IsLive(g) || tree < 0) return 0;
  if (g->style_word[0] != DWORD(tree)) {
    g->style_word[0] = DWORD(tree);
    TouchGraphic(g);
  }
  return 1;
}

// The source only needs to pass IsGraphic, while the target must pass IsLive because it is
// changed.
DRAWBASE_API int GraphicSetStyles(HGRAPHIC target, HGRAPHIC source, int withStyleTree) {
  if (!IsLive(target) || !IsGraphic(source)) return 0;
  // The target's tree id is saved before CopyStyles, which may overwrite the style words.
  const uint32_t tree = target->style_word[0];
  CopyStyles(target, source);
  // Without withStyleTree, the target keeps its own object style and takes only the source's other
  // styles. The target is touched in either case.
  if (!withStyleTree) target->style_word[0] = tree;
  TouchGraphic(target);
  return 1;
}
