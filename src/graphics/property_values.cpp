// Built-in property values: each ID of 1 ... 159 read into a VARIANT of its table type from the
// graphic's record, style records and geometry, and written back from any value that converts.
// Entry-ID properties (line style, brush style, layer, object style, method, print style) read
// as the entry's whole name when asked for text, and a text written to them must name an
// existing entry ("UNDEFINED", "None" and "Internal" name the entry 0).
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/property_internal.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/text.h"

#include <drawbase/app.h>
#include <drawbase/brush.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/property.h>
#include <drawbase/units.h>

#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace drawbase::graphics {

namespace {

// Slots passed to AppGetTableEx for the application tables that properties 13 (font), 41
// (material) and 43 (material image) name their entries in.
constexpr int kFontsSlot = 24;
constexpr int kMaterialsSlot = 28;
constexpr int kMaterialImagesSlot = 29;
// Bit of type_state read by properties 27, 112 and 113; property 27 sets or clears only this bit
// and leaves the other bits of type_state as they were.
constexpr DWORD kClosedBit = 0x1;

// The drawing whose tables name the graphic's entries: its own, else the first drawing of the
// current application.
HDRAWING NamingDrawing(GraphicStruct* g) {
  // A graphic with no drawing still gets names, from the first drawing of the current application;
  // the result is null when there is no current application.
  if (DrawingStruct* d = DrawingOf(g)) return d;
  HAPP app = AppGetCurrentApp();
  if (!app) return nullptr;
  DB_UINT_PTR pos = 0;
  return AppDrawingFirst(app, &pos);
}

// Used for method names (property 29) and the application tables; like NamingDrawing, it falls
// back to the current application when the graphic has no drawing.
HAPP NamingApp(GraphicStruct* g) {
  if (DrawingStruct* d = DrawingOf(g)) return AppOfDrawing(d);
  return AppGetCurrentApp();
}

// A whole name from a getter that copies at most size - 1 characters and returns the full
// length.
template <typename Char, typename Get>
std::basic_string<Char> WholeName(Get&& get) {
  // Start with 261 characters. A returned length of n >= size means the name was cut short, so the
  // buffer grows to n + 1 and the getter runs again. Example: a 300-character name returns 300 on
  // the first call, the buffer becomes 301, and the second call copies all 300.
  std::vector<Char> buffer(261);
  LONG n = get(buffer.data(), LONG(buffer.size()));
  if (n < 0) return {};
  if (std::size_t(n) >= buffer.size()) {
    buffer.assign(std::size_t(n) + 1, Char());
    n = get(buffer.data(), LONG(buffer.size()));
    if (n < 0) return {};
  }
  // The clamp keeps the string inside the buffer if the second call still reports more than it
  // holds. A negative length from either call gives an empty name.
  return std::basic_string<Char>(buffer.data(), std::min<std::size_t>(std::size_t(n), buffer.size() - 1));
}

std::string Narrow(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// A null table or entry 0 reads as empty text, so an unset entry-ID never reaches the table
// getter.
std::string TableName(HTABLE t, DWORD id) {
  if (!t || !id) return {};
  return WholeName<char>([&](char* b, LONG n) { return TableEntryGetName(t, id, b, n); });
}

// Returns the first entry with this exact name, or 0 when the name is empty, the table is null or
// no entry matches; callers treat 0 as "not found".
DWORD TableId(HTABLE t, const std::string& name) {
  if (!t || name.empty()) return 0;
  DWORD cursor = 0;
  return TableEntryGetIDFirst(t, &cursor, name.c_str());
}

// Case-insensitive comparison, used to accept the special names of entry 0 whatever their case.
bool SameNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The name of entry `value` of the table an entry-ID property refers to.
bool EntryName(GraphicStruct* g, DWORD id, LONG value, std::string* name) {
  // Each table-backed case fails when no naming drawing exists. Case 29 needs only the
  // application, so it always succeeds, possibly with an empty name.
  HDRAWING d = NamingDrawing(g);
  switch (id) {
    case 4:
    case 88: {
      HTABLE t = d ? LineStyleGetHandle(d) : nullptr;
      if (!t) return false;
      *name = Narrow(WholeName<char16_t>([&](char16_t* b, LONG n) {
        return LineStyleGetName(t, value, reinterpret_cast<WCHAR*>(b), n);
      }));
      return true;
    }
    case 8: {
      HTABLE t = d ? BrushStyleGetHandle(d) : nullptr;
      if (!t) return false;
      *name = Narrow(WholeName<char16_t>([&](char16_t* b, LONG n) {
        return BrushStyleGetName(t, DWORD(value), reinterpret_cast<WCHAR*>(b), n);
      }));
      return true;
    }
    case 11:
      if (!d) return false;
      *name = Narrow(WholeName<char16_t>([&](char16_t* b, LONG n) {
        return LayerGetName(d, DWORD(value), reinterpret_cast<WCHAR*>(b), n);
      }));
      return true;
    case 19:
      if (!d) return false;
      *name = TableName(DrawingGetTableEx(d, DB_DWG_TABLE_PROPERTYTREES), DWORD(value));
      return true;
    case 29: {
      HAPP app = NamingApp(g);
      *name = WholeName<char>([&](char* b, LONG n) {
        return seam::Ask<&seam::RegenDispatch::name>(int32_t(0), app, uint32_t(value), b, int32_t(n));
      });
      // Method 0 has no dispatched name, so it reads as "Internal". This is the same text that
      // EntryByName maps back to 0.
      if (value == 0 && name->empty()) *name = "Internal";
      return true;
    }
    case 47:
      if (!d) return false;
      *name = value > 0 ? TableName(DrawingGetTableEx(d, DB_DWG_TABLE_BLUEPRINTSTYLES), DWORD(value)) : "";
      return true;
    default:
      return false;
  }
}

// The entry an entry-ID property's text names; false when no entry has that name.
bool EntryByName(GraphicStruct* g, DWORD id, const std::string& name, LONG* value) {
  // The name is widened once, for the wide-character getters of line styles, brushes and layers.
  // In every case a lookup result of 0 means "not found" unless the text is that property's name
  // for entry 0.
  HDRAWING d = NamingDrawing(g);
  std::u16string wide = platform::Utf8ToUtf16(name);
  const WCHAR* w = reinterpret_cast<const WCHAR*>(wide.c_str());
  switch (id) {
    case 4:
    case 88: {
      HTABLE t = d ? LineStyleGetHandle(d) : nullptr;
      if (!t) return false;
      *value = LineStyleGetID(t, w);
      // Example: "undefined" yields 0 and is accepted, because the match ignores case. An unknown
      // "Foo" also yields 0 but returns false, so the write is refused.
      return *value != 0 || SameNoCase(name, "UNDEFINED");
    }
    case 8: {
      HTABLE t = d ? BrushStyleGetHandle(d) : nullptr;
      if (!t) return false;
      *value = LONG(BrushStyleGetID(t, w));
      return *value != 0 || SameNoCase(name, "None");
    }
    case 11:
      if (!d) return false;
      *value = LONG(LayerGetID(d, w));
      return *value != 0 || SameNoCase(name, "UNDEFINED");
    case 19:
      // Empty text clears the object style to 0 without a lookup. Any other text must name an
      // existing tree.
      if (name.empty()) return *value = 0, true;
      *value = d ? LONG(TableId(DrawingGetTableEx(d, DB_DWG_TABLE_PROPERTYTREES), name)) : 0;
      return *value != 0;
    case 29:
      *value = LONG(seam::Ask<&seam::RegenDispatch::from_name>(uint32_t(0), NamingApp(g), name.c_str()));
      // Here "Internal" must match exactly in case, unlike "UNDEFINED" and "None" above.
      return *value != 0 || name == "Internal";
    case 47:
      // Empty text gives the print style -2, not 0.
      if (name.empty()) return *value = -2, true;
      *value = d ? LONG(TableId(DrawingGetTableEx(d, DB_DWG_TABLE_BLUEPRINTSTYLES), name)) : 0;
      return *value != 0;
    default:
      return false;
  }
}

// ---- measurements ----
std::vector<const VertexStruct*> Points(const GraphicStruct* g) {
  // Collects the vertices in ForVertices order so that Length and Area can index them and wrap
  // around.
  std::vector<const VertexStruct*> out;
  ForVertices(g, [&](const VertexStruct* v) { out.push_back(v); });
  return out;
}

bool IsClosed(const GraphicStruct* g) { return (g->type_state & kClosedBit) != 0; }

// Sums the 3D lengths of the segments between consecutive vertices. When closed, a closing segment
// is added, but only for more than two points. Example: (0,0,0), (3,0,0), (3,4,0) gives 3 + 4 = 7
// open and 7 + 5 = 12 closed.
double Length(const GraphicStruct* g, bool closed) {
  auto p = Points(g);
  double sum = 0;
  for (std::size_t i = 1; i < p.size(); ++i)
    sum += std::hypot(p[i]->x - p[i - 1]->x, p[i]->y - p[i - 1]->y, p[i]->z - p[i - 1]->z);
  if (closed && p.size() > 2)
    sum += std::hypot(p.front()->x - p.back()->x, p.front()->y - p.back()->y, p.front()->z - p.back()->z);
  return sum;
}

// Shoelace formula on x and y only (z is ignored); the modulo pairs the last vertex with the
// first. The absolute value makes the result the same for either winding. Example: square (0,0),
// (2,0), (2,2), (0,2) gives terms 0 + 4 + 4 + 0 = 8, so the area is 4. No vertices gives 0.
double Area(const GraphicStruct* g) {
  auto p = Points(g);
  double twice = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const VertexStruct* a = p[i];
    const VertexStruct* b = p[(i + 1) % p.size()];
    twice += a->x * b->y - b->x * a->y;
  }
  return std::fabs(twice) / 2;
}

// A point as an array of three texts (the coordinates with '.'), the form of the point
// properties.
bool PointArray(double x, double y, double z, VARIANT* out) {
  // Builds a vector of three texts with lower bound 0, each coordinate formatted with '.' as the
  // decimal separator. On any failure the text and the array are released and out is left unset.
  DbSafeArray* a = DbSafeArrayCreateVector(VT_BSTR, 0, 3);
  if (!a) return false;
  const double xyz[3] = {x, y, z};
  for (int32_t i = 0; i < 3; ++i) {
    char text[DB_NUMBER_TEXT_MAX];
    DoubleToString('.', xyz[i], 10, text, nullptr, 0, 1);
    std::u16string w = platform::Utf8ToUtf16(text);
    BSTR b = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(w.data()), uint32_t(w.size()));
    if (!b || DbSafeArrayPutElement(a, &i, b) != 0) {
      DbSysFreeString(b);
      DbSafeArrayDestroy(a);
      return false;
    }
    DbSysFreeString(b);
  }
  // out is written only once all three elements are in place.
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = a;
  return true;
}

// Three coordinates from an array of three numbers or texts.
bool ArrayPoint(const VARIANT& v, double xyz[3]) {
  // Accepts exactly three elements in the first dimension, stored as variants, texts or reals; any
  // other element type is refused.
  if (!(v.vt & VT_ARRAY) || !v.parray || v.parray->rgsabound[0].cElements != 3) return false;
  VARTYPE element = VARTYPE(v.vt & VT_TYPEMASK);
  for (int32_t i = 0; i < 3; ++i) {
    // The array's own lower bound is honoured, so a 1-based array of three also works.
    int32_t at = v.parray->rgsabound[0].lLbound + i;
    VARIANT e;
    DbVariantInit(&e);
    if (element == VT_VARIANT) {
      if (DbSafeArrayGetElement(v.parray, &at, &e) != 0) return false;
    } else if (element == VT_BSTR) {
      BSTR b = nullptr;
      if (DbSafeArrayGetElement(v.parray, &at, &b) != 0) return false;
      e.vt = VT_BSTR;
      e.bstrVal = b;
    } else if (element == VT_R8) {
      if (DbSafeArrayGetElement(v.parray, &at, &e.dblVal) != 0) return false;
      e.vt = VT_R8;
    } else {
      return false;
    }
    bool ok = true;
    // A text coordinate must parse completely with '.' as the separator. Example: "2x" stops at
    // 'x', *end is not 0, and the point is refused.
    if (e.vt == VT_BSTR) {
      std::string text = NarrowText(e);
      char* end = nullptr;
      xyz[i] = StringToDouble('.', text.c_str(), &end);
      ok = end && end != text.c_str() && *end == 0;
    } else {
      VARIANT d;
      DbVariantInit(&d);
      ok = ConvertVariant(e, VT_R8, &d);
      xyz[i] = d.dblVal;
    }
    DbVariantClear(&e);
    // NaN and infinite coordinates are refused, whether they came from text or from conversion.
    if (!ok || !std::isfinite(xyz[i])) return false;
  }
  return true;
}

// Type names for property 106; any type not listed reads as "Unknown".
const char* KindName(int kind) {
  switch (kind) {
    case DB_GRF_TYPE_CONTAINER: return "Container";
    case DB_GRF_TYPE_ARC: return "Arc";
    case DB_GRF_TYPE_MESH: return "Mesh";
    case DB_GRF_TYPE_VIEWPORT: return "Viewport";
    case DB_GRF_TYPE_BLOCK: return "Block";
    case DB_GRF_TYPE_TEXT: return "Text";
    case DB_GRF_TYPE_GROUP: return "Group";
    case DB_GRF_TYPE_GENERAL: return "Polyline";
    case DB_GRF_TYPE_REGEN_DATA: return "Data";
    case DB_GRF_TYPE_OLE: return "OLE Object";
    case DB_GRF_TYPE_EED: return "Extended Data";
    case DB_GRF_TYPE_INSERT: return "Insert";
    case DB_GRF_TYPE_SURFACE: return "Surface";
    default: return "Unknown";
  }
}

// ---- typed cells ----
void Put(VARIANT* out, VARTYPE vt, int64_t v) {
  // All eight bytes are zeroed first, so a narrower member leaves no stale bytes. The value is cut
  // to the cell's width. Example: 300 stored as VT_UI1 reads 44. Types not listed keep the full 64
  // bits.
  out->llVal = 0;
  switch (vt) {
    case VT_UI1: out->bVal = uint8_t(v); break;
    case VT_I2: out->iVal = int16_t(v); break;
    case VT_UI2: out->uiVal = uint16_t(v); break;
    case VT_I4: out->lVal = int32_t(v); break;
    case VT_UI4: out->ulVal = uint32_t(v); break;
    default: out->llVal = v; break;
  }
  out->vt = vt;
}
void PutReal(VARIANT* out, double v) {
  out->llVal = 0;
  out->dblVal = v;
  out->vt = VT_R8;
}

// Null when there is no naming application, and TableName then yields empty text.
HTABLE AppTable(GraphicStruct* g, int slot) {
  HAPP app = NamingApp(g);
  return app ? AppGetTableEx(app, slot) : nullptr;
}

}  // namespace

// IDs without a table row fail at once. out is initialised before any case, so a failing case
// leaves it freshly initialised. Integer cells take the row's type, and real cells are always
// VT_R8.
bool GetBuiltin(GraphicStruct* g, DWORD id, bool as_text, VARIANT* out) {
  const BuiltinProperty* row = Builtin(id);
  if (!row) return false;
  DbVariantInit(out);
  // When text is asked for, entry-ID properties read as the entry's whole name rather than the
  // number.
  if (as_text && IsEntryIdProperty(id)) {
    LONG value = 0;
    switch (id) {
      case 4: value = GraphicGetPenStyle(g); break;
      case 8: value = GraphicGetBrushStyle(g); break;
      case 11: value = GraphicGetLayer(g); break;
      case 19: value = GraphicGetStyleTree(g); break;
      case 29: value = LONG(g->regen_method); break;
      case 47: value = g->blueprint_style; break;
      default: return false;
    }
    std::string name;
    return EntryName(g, id, value, &name) && TextVariant(name, out);
  }
  const VARTYPE vt = row->type;
  switch (id) {
    case 1: Put(out, vt, GraphicGetPenColor(g)); return true;
    case 2: PutReal(out, GraphicGetPenWidth(g)); return true;
    case 3: PutReal(out, GraphicGetPenScale(g)); return true;
    case 4: Put(out, vt, GraphicGetPenStyle(g)); return true;
    case 5: Put(out, vt, GraphicGetBrushColor(g)); return true;
    case 6: PutReal(out, GraphicGetBrushScale(g)); return true;
    case 7: PutReal(out, GraphicGetBrushAngle(g)); return true;
    case 8: Put(out, vt, GraphicGetBrushStyle(g)); return true;
    case 9: Put(out, vt, GraphicGetTextStyle(g)); return true;
    case 10: Put(out, vt, GraphicGetScaleSystem(g)); return true;
    case 11: Put(out, vt, GraphicGetLayer(g)); return true;
    case 13: {
      // Font entry 0 or below reads as empty text, and so does an empty fonts table.
      LONG font = GraphicGetTextFont(g);
      return TextVariant(font > 0 ? TableName(AppTable(g, kFontsSlot), DWORD(font)) : std::string(), out);
    }
    case 14: Put(out, vt, GraphicGetTextFormat(g)); return true;
    case 15: PutReal(out, GraphicGetTextHeight(g)); return true;
    case 16: Put(out, vt, GraphicGetHatchCross(g)); return true;
    case 17: Put(out, vt, GraphicGetBrushWinding(g)); return true;
    case 18: Put(out, vt, GraphicGetPenAlignment(g)); return true;
    case 19: Put(out, vt, GraphicGetStyleTree(g)); return true;
    case 20: Put(out, vt, GraphicGetBrushOriginByEntity(g)); return true;
    case 21:
    case 22: {
      double x = 0, y = 0;
      GraphicGetBrushOriginOffset(g, &x, &y);
      PutReal(out, id == 21 ? x : y);
      return true;
    }
    case 23: Put(out, vt, GraphicGetTextMode(g)); return true;
    case 24: PutReal(out, GraphicGetTextGlyphSlant(g)); return true;
    // The ID passes through int32_t, so IDs at or above 2^31 read back negative when widened.
    case 25: Put(out, vt, int64_t(int32_t(g->id))); return true;
    case 26: Put(out, vt, g->type); return true;
    case 27: Put(out, vt, IsClosed(g) ? 1 : 0); return true;
    case 28: Put(out, vt, Has(g, DB_GRF_SELECTED) ? 1 : 0); return true;
    case 29: Put(out, vt, int64_t(int32_t(g->regen_method))); return true;
    case 39: PutReal(out, GraphicGetThickness(g)); return true;
    case 40: Put(out, vt, GraphicGetThicknessBody(g)); return true;
    case 41:
    case 43: {
      LONG entry = id == 41 ? GetMaterial(g) : GetMaterialImage(g);
      return TextVariant(entry > 0 ? TableName(AppTable(g, id == 41 ? kMaterialsSlot : kMaterialImagesSlot), DWORD(entry))
                                   : std::string(),
                         out);
    }
    case 42: Put(out, vt, GetMaterialPenColor(g)); return true;
    case 44: Put(out, vt, GetSolidMode(g)); return true;
    case 47: Put(out, vt, g->blueprint_style); return true;
    case 48: Put(out, vt, GraphicGetBrushTransparency(g)); return true;
    case 49: Put(out, vt, GraphicGetGFFitMode(g)); return true;
    case 50: Put(out, vt, GraphicGetGFCenterPointMode(g)); return true;
    case 51:
      out->llVal = 0;
      // The focus scale is kept single precision (VT_R4), unlike the other reals.
      out->fltVal = GraphicGetGFFocusScale(g);
      out->vt = VT_R4;
      return true;
    case 52: {
      // Six reals from GraphicGetGFPoints, in its order, as a 0-based real array; the property
      // fails if the points cannot be read.
      double p[6];
      if (!GraphicGetGFPoints(g, p)) return false;
      DbSafeArray* a = DbSafeArrayCreateVector(VT_R8, 0, 6);
      if (!a) return false;
      for (int32_t i = 0; i < 6; ++i) DbSafeArrayPutElement(a, &i, &p[i]);
      out->vt = VT_ARRAY | VT_R8;
      out->parray = a;
      return true;
    }
    case 53: Put(out, vt, GraphicGetHatchBGColor(g)); return true;
    case 54: Put(out, vt, GraphicGetTextBGColor(g)); return true;
    case 55: Put(out, vt, GetTextTransformation(g)); return true;
    case 56: Put(out, vt, GraphicGetWidthGeometric(g)); return true;
    case 104: Put(out, vt, GetTextBackward(g)); return true;
    case 105: Put(out, vt, GetTextUpsideDown(g)); return true;
    case 106: return TextVariant(KindName(g->type), out);
    case 107:
    case 108: {
      if (!g->first_vertex) return false;
      // The last vertex is taken as first_vertex->prev. A graphic without vertices has neither end
      // point.
      const VertexStruct* v = id == 107 ? g->first_vertex : g->first_vertex->prev;
      return PointArray(v->x, v->y, v->z, out);
    }
    case 109: PutReal(out, Length(g, false)); return true;
    case 111: Put(out, vt, g->vertex_count); return true;
    case 112:
      // Area (112) and perimeter (113) exist only for closed graphics; an open graphic fails
      // instead of reading 0.
      if (!IsClosed(g)) return false;
      PutReal(out, Area(g));
      return true;
    case 113:
      if (!IsClosed(g)) return false;
      PutReal(out, Length(g, true));
      return true;
    case 134:
    case 135: {
      ExtentsStruct box;
      // Extents with box[0] > box[1] count as empty and fail. Property 134 reads box[3] - box[2],
      // and 135 reads box[1] - box[0].
      if (!GraphicGetExtents(g, &box, nullptr, DB_GRF_MASK_ALL, 0, 0, 0) || box.box[0] > box.box[1]) return false;
      PutReal(out, id == 134 ? box.box[3] - box.box[2] : box.box[1] - box.box[0]);
      return true;
    }
    case 139:
      if (g->reference_point) return PointArray(g->reference_point->x, g->reference_point->y, g->reference_point->z, out);
      // A graphic without a reference point reads the origin.
      return PointArray(0, 0, 0, out);
    case 142: Put(out, vt, GraphicGetConvertPenColor(g)); return true;
    case 143: Put(out, vt, GraphicGetConvertBrushColor(g)); return true;
    default:
      return false;  // not held by this library (see the enable table)
  }
}

bool SetBuiltin(GraphicStruct* g, DWORD id, const VARIANT& value) {
  const BuiltinProperty* row = Builtin(id);
  // Rows the table does not know, and the database ID, cannot be written.
  if (!row || id == DB_PROP_DATABASE_ID) return false;
  const bool text = value.vt == VT_BSTR || value.vt == VT_LPSTR || value.vt == VT_LPWSTR;
  // Text written to an entry-ID property goes through a name lookup. An unknown name fails before
  // any setter runs, so the graphic is left unchanged.
  if (text && IsEntryIdProperty(id)) {
    LONG entry = 0;
    if (!EntryByName(g, id, NarrowText(value), &entry)) return false;
    switch (id) {
      case 4: return GraphicSetPenStyle(g, entry) != 0;
      case 8: return GraphicSetBrushStyle(g, entry) != 0;
      case 11: return GraphicSetLayer(g, entry) != 0;
      case 19: return GraphicSetStyleTree(g, entry) != 0;
      case 29: return GraphicSetRegenMethod(g, uint32_t(entry)) != 0;
      case 47:
        g->blueprint_style = entry;
        TouchGraphic(g);
        return true;
      default: return false;
    }
  }
  // Texts of the name-valued properties.
  if (id == 13 || id == 41 || id == 43) {
    if (!text) return false;
    std::string name = NarrowText(value);
    int slot = id == 13 ? kFontsSlot : id == 41 ? kMaterialsSlot : kMaterialImagesSlot;
    LONG entry = name.empty() ? 0 : LONG(TableId(AppTable(g, slot), name));
    if (!name.empty() && !entry) return false;
    return id == 13 ? GraphicSetTextFont(g, entry) != 0 : id == 41 ? SetMaterial(g, entry) : SetMaterialImage(g, entry);
  }
  if (id == 139) {
    double xyz[3];
    if (!ArrayPoint(value, xyz)) return false;
    // The reference point is set through the same reversal hook that undo uses, then the graphic
    // is touched.
    seam::Tell<&seam::GraphicReversal::set_reference_point>(g, xyz);
    TouchGraphic(g);
    return true;
  }
  VARIANT v;
  DbVariantInit(&v);
  // The value is converted to the row's type first; if conversion fails, nothing is written.
  if (!ConvertVariant(value, row->type, &v)) return false;
  auto i = [&]() -> LONG {
    switch (v.vt) {
      case VT_UI1: return v.bVal;
      case VT_I2: return v.iVal;
      case VT_UI2: return v.uiVal;
      case VT_I4: return v.lVal;
      // VT_UI4 is reinterpreted as signed, so 0xFFFFFFFF reaches the setters as -1.
      case VT_UI4: return LONG(v.ulVal);
      default: return 0;
    }
  };
  // 16-bit fields that hold the unset marker read it back as -1.
  auto i16 = [&]() -> LONG { return v.vt == VT_UI2 && v.uiVal == 0xFFFF ? -1 : i(); };
  // Only real rows give d a value; every other row sees 0.
  const double d = v.vt == VT_R8 ? v.dblVal : 0;
  bool ok = true;
  switch (id) {
    case 1: ok = GraphicSetPenColor(g, i()); break;
    case 2: ok = GraphicSetPenWidth(g, d); break;
    case 3: ok = GraphicSetPenScale(g, d); break;
    case 4: ok = GraphicSetPenStyle(g, i()); break;
    case 5: ok = GraphicSetBrushColor(g, i()); break;
    case 6: ok = GraphicSetBrushScale(g, d); break;
    case 7: ok = GraphicSetBrushAngle(g, d); break;
    case 8: ok = GraphicSetBrushStyle(g, i()); break;
    case 9: ok = GraphicSetTextStyle(g, i16()); break;
    case 10: ok = GraphicSetScaleSystem(g, i()); break;
    case 11: ok = GraphicSetLayer(g, i()); break;
    case 14: ok = GraphicSetTextFormat(g, i16()); break;
    case 15: ok = GraphicSetTextHeight(g, d); break;
    case 16: ok = GraphicSetHatchCross(g, i()); break;
    case 17: ok = GraphicSetBrushWinding(g, i()); break;
    case 18: ok = GraphicSetPenAlignment(g, i16()); break;
    case 19: ok = GraphicSetStyleTree(g, i()); break;
    case 20: ok = GraphicSetBrushOriginByEntity(g, i()); break;
    case 21:
    case 22: {
      double x = 0, y = 0;
      // The current offset is read first, so writing one coordinate keeps the other. Example:
      // offset (1, 2) with 5 written to 21 becomes (5, 2).
      GraphicGetBrushOriginOffset(g, &x, &y);
      ok = GraphicSetBrushOriginOffset(g, id == 21 ? d : x, id == 22 ? d : y);
      break;
    }
    case 23: ok = GraphicSetTextMode(g, i16()); break;
    case 24: ok = GraphicSetTextGlyphSlant(g, d); break;
    case 27:
      // The closed flag is written straight into type_state and cannot fail, so ok stays true.
      g->type_state = uint16_t(i() ? (g->type_state | kClosedBit) : (g->type_state & ~kClosedBit));
      TouchGraphic(g);
      break;
    case 28: {
      const bool was = Has(g, DB_GRF_SELECTED);
      ok = GraphicSetSelected(g, i() != 0);
      DrawingStruct* drawing = DrawingOf(g);
      // The selection change is announced only when the graphic has a drawing and its selected
      // state actually changed; writing the current state sends nothing.
      if (ok && drawing && was != Has(g, DB_GRF_SELECTED)) {
        DbnfParam p0(static_cast<const void*>(drawing));
        DbnfParam p1(g);
        NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_SEL_CHANGE, 0, 2, &p0, &p1);
      }
      break;
    }
    case 29: ok = GraphicSetRegenMethod(g, uint32_t(i())); break;
    case 39: ok = SetThickness(g, d); break;
    case 40: ok = SetThicknessBody(g, i()); break;
    case 42: ok = SetMaterialPenColor(g, i()); break;
    case 44: ok = SetSolidMode(g, i()); break;
    case 47:
      // A numeric print style is stored as given, without checking the table.
      g->blueprint_style = i();
      TouchGraphic(g);
      break;
    case 48: ok = GraphicSetBrushTransparency(g, i()); break;
    case 49: ok = GraphicSetGFFitMode(g, i()); break;
    case 50: ok = GraphicSetGFCenterPointMode(g, i()); break;
    case 51: ok = GraphicSetGFFocusScale(g, v.fltVal); break;
    case 53: ok = GraphicSetHatchBGColor(g, i()); break;
    case 54: ok = GraphicSetTextBGColor(g, i()); break;
    case 55: ok = SetTextTransformation(g, i()); break;
    case 56: ok = GraphicSetWidthGeometric(g, i()); break;
    case 104: ok = SetTextBackward(g, i()); break;
    case 105: ok = SetTextUpsideDown(g, i()); break;
    case 142: ok = GraphicSetConvertPenColor(g, i()); break;
    case 143: ok = GraphicSetConvertBrushColor(g, i()); break;
    // Read-only and measured properties (such as 25, 26, 106 to 113, 134, 135) and IDs without a
    // case fail here.
    default: ok = false; break;
  }
  // The converted value is cleared on every path that reaches the switch.
  DbVariantClear(&v);
  return ok;
}

}  // namespace drawbase::graphics
