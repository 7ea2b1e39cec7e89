// The machinery the shape methods share (see shape_kit.h).
#include "shape_kit.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

namespace shapes {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Every definition is four vertices in the order c, x, y, e. Read and Write both rely on that
// order.
constexpr int kDefinitionVertices = 4;

Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Add(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec Scale(const Vec& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Length(const Vec& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The fallback is taken for a zero, tiny or non-finite length, for example when a zero scale has
// put x on the centre.
Vec Unit(const Vec& a, const Vec& fallback) {
  double n = Length(a);
  return n > 1e-12 && std::isfinite(n) ? Scale(a, 1 / n) : fallback;
}

Vec RotateZ(const Vec& v, double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Points are row vectors: the rows a[0..2], a[4..6], a[8..10] hold the axes and a[12..14] the
// translation. A null matrix leaves the point as it is.
Vec Transformed(const Vec& p, const MatrixStruct* m) {
  if (!m) return p;
  const double* a = m->m;
  return {p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
          p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]};
}

// The method ID of the graphic, or of the shape by name in the current application.
uint32_t MethodOf(const ShapeDef& s, HGRAPHIC g, HAPP* app) {
  *app = g ? GraphicGetApp(g) : nullptr;
  // The graphic's own method ID wins. Without a graphic or an ID, the method is found by the
  // shape's name in the application.
  uint32_t id = g ? GraphicGetRegenMethod(g) : 0;
  return id ? id : RegenMethodFromName(*app, s.name);
}

// The local ID (0 ... count - 1) of `property`, or -1 when it is not one of the shape's.
int LocalOf(const ShapeDef& s, HGRAPHIC g, DWORD property) {
  HAPP app = nullptr;
  uint32_t id = MethodOf(s, g, &app);
  if (!id) return -1;
  DWORD base = RegenMethodGetBaseID(app, id, g);
  // property - base is only taken after property >= base has been checked, so it cannot wrap.
  // Example: with base 1000 and 6 properties, IDs 1000 to 1005 map to 0 to 5, and 1006 gives -1.
  if (!base || property < base || property - base >= DWORD(s.property_count)) return -1;
  return int(property - base);
}

double NumberOf(const GraphicStruct* g) {
  // The definition's number is kept in the graphic's two 32-bit type words, low half first. memcpy
  // moves the raw bits into a double without any conversion.
  uint64_t bits = uint64_t(g->type_word[0]) | uint64_t(g->type_word[1]) << 32;
  double number;
  std::memcpy(&number, &bits, sizeof number);
  return number;
}

void StoreNumber(GraphicStruct* g, double number) {
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  g->type_word[0] = uint32_t(bits);
  g->type_word[1] = uint32_t(bits >> 32);
}

// The graphic's definition: its four points and number, the defaults when it has none yet.
// False for a graphic whose vertices are not a definition (left alone).
bool Read(const ShapeDef& s, HGRAPHIC g, Definition* d) {
  if (!g) return false;
  // A graphic with no vertices gets the defaults, but Read does not store them. Regen's Write does
  // that.
  uint32_t n = GraphicVertexCount(g, 0, DB_VRT_MASK_ALL);
  if (n == 0) {
    *d = s.defaults();
    return true;
  }
  // Any other count refuses the graphic, so its vertices are never overwritten as if they were a
  // definition.
  if (n != kDefinitionVertices) return false;
  Vec* points[kDefinitionVertices] = {&d->c, &d->x, &d->y, &d->e};
  for (uint32_t i = 0; i < kDefinitionVertices; ++i) {
    const VertexStruct* v = GraphicVertexAt(g, i);
    if (!v) return false;
    *points[i] = {v->x, v->y, v->z};
  }
  d->number = NumberOf(g);
  return true;
}

// Stores the definition in the graphic (adding the definition vertices when it has none).
bool Write(HGRAPHIC g, const Definition& d) {
  const Vec* points[kDefinitionVertices] = {&d.c, &d.x, &d.y, &d.e};
  uint32_t n = GraphicVertexCount(g, 0, DB_VRT_MASK_ALL);
  for (uint32_t i = 0; i < kDefinitionVertices; ++i) {
    // Existing vertices are reused in order and missing ones are appended. After a successful
    // Read, n is 0 or 4.
    HVERTEX v = i < n ? GraphicVertexAt(g, i) : nullptr;
    if (!v) {
      VertexStruct fresh{};
      fresh.flags = DB_VRT_FLAGS_NEW;
      v = GraphicVertexAdd(g, &fresh);
      if (!v) return false;
      // Definition points are never drawn.
      prVertexSetFlags(v, prVertexGetFlags(v) & ~uint32_t(DB_VRT_VISIBLE));
    }
    VertexSet(v, points[i]->x, points[i]->y, points[i]->z);
  }
  StoreNumber(g, d.number);
  return true;
}

// Removes the children an earlier regeneration made (kind 11 without a method).
void RemoveGenerated(HGRAPHIC g) {
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL)) {
    // Only general-kind children without a method are taken for earlier outlines. Other children
    // are kept.
    if (GraphicGetType(c) == DB_GRF_TYPE_GENERAL && GraphicGetRegenMethod(c) == 0) GraphicDispose(&c);
  }
}

// Each char is widened one to one. That is only right for ASCII, which the number texts made by
// PutNumber are.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// ---- frame ---------------------------------------------------------------------------------

Frame FrameOf(const Definition& d) {
  Frame f;
  f.c = d.c;
  // ux falls back to +x. uy falls back to ux turned a quarter turn, so the frame stays
  // right-handed when y has collapsed onto the centre.
  f.ux = Unit(Sub(d.x, d.c), Vec{1, 0, 0});
  // uy is not forced square to ux, so after a shear the frame and the outline built from it stay
  // skewed.
  f.uy = Unit(Sub(d.y, d.c), RotateZ(f.ux, kPi / 2));
  return f;
}

Vec At(const Frame& f, double u, double v) { return Add(f.c, Add(Scale(f.ux, u), Scale(f.uy, v))); }

double Distance(const Vec& a, const Vec& b) { return Length(Sub(a, b)); }

double RotationOf(const Definition& d) {
  Frame f = FrameOf(d);
  // Gives the direction of ux in degrees, from -180 to 180. Example: x one unit above the centre
  // gives 90.
  return std::atan2(f.ux.y, f.ux.x) * 180 / kPi;
}

void SetRotation(Definition& d, double degrees) {
  // The turn is relative to the present rotation: going from 30 to 90 turns every point by 60
  // degrees.
  double turn = (degrees - RotationOf(d)) * kPi / 180;
  Frame f = FrameOf(d);
  // Each point turns about the centre; a point at the centre stays on the shape's axis.
  double ax = Distance(d.x, d.c), ay = Distance(d.y, d.c), ae = Distance(d.e, d.c);
  f.ux = RotateZ(f.ux, turn);
  f.uy = RotateZ(f.uy, turn);
  d.x = Add(d.c, Scale(f.ux, ax));
  d.y = Add(d.c, Scale(f.uy, ay));
  d.e = Add(d.c, Scale(f.ux, ae));
}

void SetAlong(Vec& point, const Vec& c, const Vec& axis, double length) { point = Add(c, Scale(axis, length)); }

void MoveCentre(Definition& d, double x, double y) {
  // Only x and y move and z is kept. All four points shift together, so sizes and rotation are
  // unchanged.
  Vec shift{x - d.c.x, y - d.c.y, 0};
  for (Vec* p : {&d.c, &d.x, &d.y, &d.e}) *p = Add(*p, shift);
}

// ---- values --------------------------------------------------------------------------------

bool TakeNumber(VARTYPE type, const void* value, double* out) {
  if (!value) return false;
  double v = 0;
  switch (type) {
    case VT_VARIANT: {
      auto* var = static_cast<const VARIANT*>(value);
      // Nested variants, by-reference values and arrays are refused. Any other type is read at
      // llVal's address, where every scalar member of the union begins.
      if (var->vt == VT_VARIANT || (var->vt & VT_BYREF) || (var->vt & VT_ARRAY)) return false;
      if (var->vt == VT_BSTR) return TakeNumber(VT_BSTR, var->bstrVal, out);
      return TakeNumber(var->vt, &var->llVal, out);
    }
    case VT_R8: v = *static_cast<const double*>(value); break;
    case VT_R4: v = *static_cast<const float*>(value); break;
    case VT_I1: v = *static_cast<const int8_t*>(value); break;
    case VT_UI1: v = *static_cast<const uint8_t*>(value); break;
    case VT_I2: v = *static_cast<const int16_t*>(value); break;
    case VT_UI2: v = *static_cast<const uint16_t*>(value); break;
    case VT_I4:
    case VT_INT: v = *static_cast<const int32_t*>(value); break;
    case VT_UI4:
    case VT_UINT: v = *static_cast<const uint32_t*>(value); break;
    case VT_I8: v = double(*static_cast<const int64_t*>(value)); break;
    case VT_UI8: v = double(*static_cast<const uint64_t*>(value)); break;
    case VT_BOOL: v = *static_cast<const VARIANT_BOOL*>(value) ? 1 : 0; break;
    case VT_BSTR:
    case VT_LPSTR: {
      std::string narrow;
      if (type == VT_LPSTR) {
        narrow = static_cast<const char*>(value);
      } else {
        auto text = static_cast<const WCHAR*>(value);
        for (uint32_t i = 0, n = DbSysStringLen(const_cast<BSTR>(text)); i < n; ++i) {
          // A character above 0x7F refuses the whole text instead of being narrowed.
          if (text[i] > 0x7F) return false;
          narrow += char(text[i]);
        }
      }
      // Only spaces are trimmed, so an empty or all-space text fails. A leading '+' is skipped
      // because from_chars rejects it: " +2.5 " gives 2.5. "2.5cm" fails because ptr stops short
      // of last.
      std::size_t start = narrow.find_first_not_of(' ');
      std::size_t end = narrow.find_last_not_of(' ');
      if (start == std::string::npos) return false;
      const char* first = narrow.data() + start;
      const char* last = narrow.data() + end + 1;
      if (*first == '+') ++first;
      auto [ptr, ec] = std::from_chars(first, last, v);
      if (ec != std::errc() || ptr != last) return false;
      break;
    }
    default: return false;
  }
  // Infinity and NaN are refused for every type, including "inf" given as text.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool PutNumber(double number, VARTYPE native, VARTYPE wanted, int as_text, VARIANT* out) {
  if (!out || !std::isfinite(number)) return false;
  // For VT_VARIANT or VT_EMPTY the caller's as_text picks text; otherwise the property's native
  // type is used.
  if (wanted == VT_VARIANT || wanted == VT_EMPTY) wanted = as_text ? VARTYPE(VT_BSTR) : native;
  VARIANT v;
  DbVariantInit(&v);
  // Integer targets take the value rounded to the nearest whole number in the current rounding
  // mode, which by default sends 2.5 to 2.
  double r = std::nearbyint(number);
  switch (wanted) {
    case VT_R8: v.dblVal = number; break;
    case VT_R4:
      // Each range is checked before the cast, because converting an out-of-range double to an
      // integer type is undefined.
      if (std::fabs(number) > FLT_MAX) return false;
      v.fltVal = float(number);
      break;
    case VT_I4:
    case VT_INT:
      if (r < -2147483648.0 || r > 2147483647.0) return false;
      v.lVal = int32_t(r);
      break;
    case VT_UI4:
    case VT_UINT:
      if (r < 0 || r > 4294967295.0) return false;
      v.ulVal = uint32_t(r);
      break;
    case VT_I2:
      if (r < -32768 || r > 32767) return false;
      v.iVal = int16_t(r);
      break;
    case VT_UI2:
      if (r < 0 || r > 65535) return false;
      v.uiVal = uint16_t(r);
      break;
    case VT_UI1:
      if (r < 0 || r > 255) return false;
      v.bVal = uint8_t(r);
      break;
    case VT_BOOL: v.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR: {
      char text[64];
      // %.15g gives doubles such as 0.1 as "0.1". Other native types print the rounded whole
      // number.
      if (native == VT_R8)
        std::snprintf(text, sizeof text, "%.15g", number);
      else
        std::snprintf(text, sizeof text, "%.0f", r);
      std::u16string wide = Wide(text);
      v.bstrVal = DbSysAllocStringLen(wide.data(), uint32_t(wide.size()));
      if (!v.bstrVal) return false;
      break;
    }
    default: return false;
  }
  v.vt = wanted;
  // out is only cleared once the new value is complete, so on any earlier failure the caller's
  // variant is left untouched.
  DbVariantClear(out);
  *out = v;
  return true;
}

// ---- entry points ------------------------------------------------------------------------------

int32_t PropertyCount(const ShapeDef& s, HGRAPHIC) { return s.property_count; }

// IDs run consecutively from the method's base. ids must have room for property_count entries.
int32_t PropertyMap(const ShapeDef& s, HGRAPHIC g, DWORD* ids) {
  HAPP app = nullptr;
  uint32_t id = MethodOf(s, g, &app);
  DWORD base = id ? RegenMethodGetBaseID(app, id, g) : 0;
  if (!base || !ids) return 0;
  for (int i = 0; i < s.property_count; ++i) ids[i] = base + DWORD(i);
  return s.property_count;
}

int32_t PropertyName(const ShapeDef& s, HGRAPHIC g, DWORD property, char* buffer, int32_t size, DWORD) {
  int local = LocalOf(s, g, property);
  if (local < 0) return 0;
  const char* name = s.property_names[local];
  int32_t length = int32_t(std::strlen(name));
  if (buffer && size > 0) {
    // At most size - 1 characters are copied, then a terminator. The full length is returned, so a
    // result of size or more means the name was cut.
    int32_t n = std::min(length, size - 1);
    std::memcpy(buffer, name, std::size_t(n));
    buffer[n] = 0;
  }
  return length;
}

VARTYPE PropertyType(const ShapeDef& s, HGRAPHIC g, DWORD property, int) {
  int local = LocalOf(s, g, property);
  return local < 0 ? VARTYPE(VT_EMPTY) : s.property_types[local];
}

int GetIDsOfNames(const ShapeDef& s, HGRAPHIC g, const char* const* names, uint32_t count, DWORD, int32_t* ids) {
  HAPP app = nullptr;
  uint32_t id = MethodOf(s, g, &app);
  DWORD base = id ? RegenMethodGetBaseID(app, id, g) : 0;
  if (!base || !names || !ids) return 0;
  int all = 1;
  for (uint32_t i = 0; i < count; ++i) {
    ids[i] = -1;
    // Names match without regard to case. An unknown or null name gets -1 and makes the result 0,
    // while the other IDs are still filled.
    for (int p = 0; names[i] && p < s.property_count; ++p)
      if (strcasecmp(names[i], s.property_names[p]) == 0) ids[i] = int32_t(base + DWORD(p));
    if (ids[i] == -1) all = 0;
  }
  return all;
}

namespace {
// The properties every shape has: the centre and the rotation.
bool GetCommon(const ShapeDef& s, const Definition& d, int local, double* value) {
  // Local 0 and 1 are the centre and the last local is the rotation. Every other local goes to the
  // shape's own get.
  if (local == 0) *value = d.c.x;
  else if (local == 1) *value = d.c.y;
  else if (local == s.property_count - 1) *value = RotationOf(d);
  else return s.get(d, local, value);
  return true;
}
bool SetCommon(const ShapeDef& s, Definition& d, int local, double value) {
  if (local == 0) MoveCentre(d, value, d.c.y);
  else if (local == 1) MoveCentre(d, d.c.x, value);
  else if (local == s.property_count - 1) SetRotation(d, value);
  else return s.set(d, local, value);
  return true;
}
}  // namespace

int32_t GetProperty(const ShapeDef& s, HGRAPHIC g, DWORD property, int asText, VARTYPE type, VARIANT* value) {
  int local = LocalOf(s, g, property);
  Definition d;
  double number = 0;
  // Each step only runs if the one before succeeded: the ID is checked, then the definition is
  // read, then the value is taken.
  if (local < 0 || !Read(s, g, &d) || !GetCommon(s, d, local, &number)) return 0;
  return PutNumber(number, s.property_types[local], type, asText, value) ? 1 : 0;
}

int SetProperty(const ShapeDef& s, HGRAPHIC g, DWORD property, VARTYPE type, const void* value, DWORD) {
  int local = LocalOf(s, g, property);
  Definition d;
  double number = 0;
  if (local < 0 || !TakeNumber(type, value, &number) || !Read(s, g, &d)) return 0;
  // A property that is not a double accepts only whole numbers: 3.0 is taken, 3.5 is refused.
  if (s.property_types[local] != VT_R8 && number != std::nearbyint(number)) return 0;
  // Write only runs after SetCommon accepts the value, so a refused value leaves the stored points
  // unchanged.
  if (!SetCommon(s, d, local, number) || !Write(g, d)) return 0;
  GraphicSetDirty(g, 1);
  return 1;
}

int32_t Regen(const ShapeDef& s, HGRAPHIC g) {
  Definition d;
  if (!Read(s, g, &d)) return 0;
  // The first regeneration of a new graphic stores the defaults, so later reads find four
  // vertices.
  if (GraphicVertexCount(g, 0, DB_VRT_MASK_ALL) == 0 && !Write(g, d)) return 0;
  std::vector<Vec> points;
  s.outline(d, &points);
  // The old outline goes before the new one is built. An outline of fewer than two points, such as
  // a spiral whose stored turns are out of range, leaves no child and still returns 1.
  RemoveGenerated(g);
  if (points.size() < 2) return 1;
  // One polyline child drawn with the graphic's own styles.
  HGRAPHIC child = GraphicNewEx(GraphicGetApp(g), 0, DB_GRF_TYPE_GENERAL, g, 0);
  if (!child) return 0;
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  for (const Vec& p : points) {
    v.x = p.x, v.y = p.y, v.z = p.z;
    // A failed vertex disposes the partly built child. The old outline has already been removed by
    // then.
    if (!GraphicVertexAdd(child, &v)) {
      GraphicDispose(&child);
      return 0;
    }
  }
  if (!GraphicAdd(g, child)) {
    GraphicDispose(&child);
    return 0;
  }
  return 1;
}

int32_t Request(const ShapeDef&, HGRAPHIC, uint32_t request, void*) {
  switch (request) {
    // Every parameter of a shape shapes its outline; the property table decides the rest.
    case DB_REGEN_REQ_CHANGES_GEOMETRY: return 1;
    case DB_REGEN_REQ_IS_PLACEHOLDER: return 0;
    // -1 answers any request this code does not handle.
    default: return -1;
  }
}

int32_t OnTransform(const ShapeDef& s, HGRAPHIC g, const MatrixStruct* matrix) {
  Definition d;
  if (!Read(s, g, &d)) return 0;
  // Moving the four points carries the whole shape, since its sizes and directions are read back
  // from them.
  for (Vec* p : {&d.c, &d.x, &d.y, &d.e}) *p = Transformed(*p, matrix);
  if (!Write(g, d)) return 0;
  GraphicSetDirty(g, 1);
  return 1;
}

int32_t GetExtents(const ShapeDef& s, HGRAPHIC g, ExtentsStruct* out, const MatrixStruct* matrix) {
  Definition d;
  if (!out || !Read(s, g, &d)) return 0;
  std::vector<Vec> points;
  s.outline(d, &points);
  if (points.empty()) return 0;
  // The box is taken over the outline's vertices under the matrix, so curves are bounded by their
  // chord points.
  Vec lo = Transformed(points[0], matrix), hi = lo;
  for (const Vec& p : points) {
    Vec t = Transformed(p, matrix);
    lo = {std::min(lo.x, t.x), std::min(lo.y, t.y), std::min(lo.z, t.z)};
    hi = {std::max(hi.x, t.x), std::max(hi.y, t.y), std::max(hi.z, t.z)};
  }
  return ExtentsSet(out, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
}

int32_t GetDistance(const ShapeDef& s, HGRAPHIC g, const VertexStruct* point, double* distance) {
  Definition d;
  if (!point || !distance || !Read(s, g, &d)) return 0;
  std::vector<Vec> points;
  s.outline(d, &points);
  if (points.empty()) return 0;
  Vec p{point->x, point->y, point->z};
  // Starting from the first vertex covers an outline of a single point, which has no segments.
  double best = Distance(p, points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    Vec a = points[i - 1], ab = Sub(points[i], a);
    double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    // t projects p onto segment ab and is clamped to 0...1, so the nearest point stays on the
    // segment. A zero-length segment uses its start.
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) / len2, 0.0, 1.0) : 0;
    best = std::min(best, Distance(p, Add(a, Scale(ab, t))));
  }
  *distance = best;
  return 1;
}

}  // namespace shapes
