// The property routing: which section of the ID space serves an ID (custom block, built-in
// table, the graphic's regeneration method), the enable rules, and the exported entry points
// that read, write, list and name properties.
#include "graphics/custom_block.h"
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"
#include "graphics/property_internal.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/property.h>

#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

using drawbase::platform::Guarded;
using drawbase::seam::RegenDispatch;
namespace seam = drawbase::seam;

namespace drawbase::graphics {

namespace {

// Requests the property system puts to a regeneration method.
constexpr uint32_t kRequestEnabled = 16;
constexpr uint32_t kRequestChildEnabled = 88;
constexpr uint32_t kRequestChangesGeometry = 144;
constexpr uint32_t kRequestChildPointEnabled = 219;
constexpr uint32_t kRequestQueryType = 212;
constexpr uint32_t kRequestAggregate = 236;
constexpr uint32_t kRequestParameter = 271;


// For a custom-only graphic, SectionOfId sends every ID to the custom section. The counting,
// listing and name lookups below also skip built-in and method IDs for it.
bool CustomOnly(const GraphicStruct* g) { return (g->flags & DB_GRF_CUSTOM_ONLY) != 0; }

// The custom test comes before the range test. Example: on an ordinary graphic, ID 0 or ID
// kBuiltinCount+1 without custom bits goes to the method section.
int SectionOfId(const GraphicStruct* g, DWORD id) {
  if (CustomOnly(g) || (id & DB_PROP_CUSTOM_BITS)) return DB_PROP_SECTION_CUSTOM;
  if (id >= 1 && id <= kBuiltinCount) return DB_PROP_SECTION_BUILTIN;
  return DB_PROP_SECTION_METHOD;
}

// asked is the graphic whose method answers and about is the graphic the question concerns. The
// two differ when BuiltinLevel asks a parent's method about a child. -1 means the method gave no
// answer.
int32_t Ask(GraphicStruct* asked, uint32_t request, DWORD id, DWORD flags, GraphicStruct* about) {
  DbPropertyRequest data{};
  data.id = id;
  data.flags = flags;
  data.graphic = about;
  return RegenRequest(asked, request, &data);
}

// A byte of the property table, which the graphic's method may answer first for its own and
// the built-in properties; custom properties are plain values: a number or a text.
LONG TableAnswer(GraphicStruct* g, DWORD id, uint32_t request, int column) {
  // With a null graphic only the table answers. A method answer other than -1 wins. For a custom
  // ID only the query-type column is answered: 2 for a text value, 1 for any other value, 0 when
  // the graphic holds no such ID.
  if (g) {
    if (g->regen_method) {
      int32_t answer = Ask(g, request, id, 0, g);
      if (answer != -1) return answer;
    }
    if (SectionOfId(g, id) == DB_PROP_SECTION_CUSTOM) {
      if (column != kColumnQueryType) return 0;
      CustomSection* s = SectionOf(g);
      CustomProperty* p = s ? s->Find(id) : nullptr;
      return p ? (p->value.vt == VT_BSTR ? 2 : 1) : 0;
    }
  }
  return TableByte(id, column);
}

DWORD CustomCount(GraphicStruct* g) {
  CustomSection* s = SectionOf(g);
  return s ? DWORD(s->properties.size()) : 0;
}

// A negative count from the method, or the 0 from an empty slot, gives no method properties.
DWORD MethodCount(GraphicStruct* g) {
  if (!g->regen_method) return 0;
  MethodLink m = MethodOf(g);
  int32_t n = seam::Ask<&RegenDispatch::property_count>(int32_t(0), m.app, m.method, g);
  return n > 0 ? DWORD(n) : 0;
}

// The enable level of a built-in ID, from the method that may decide and the enable table.
LONG BuiltinLevel(GraphicStruct* g, DWORD id, DWORD flags) {
  // The decision passes from the parent's method to the graphic's own method and then to the
  // tables. The first answer other than -1 wins, even 0.
  GraphicStruct* parent = ParentGraphic(g);
  const bool parent_method = parent && parent->regen_method;
  if (parent_method) {
    // IDs 139 to 141 are put with the child-point request; all other IDs use the child request.
    uint32_t request = (id >= 139 && id <= 141) ? kRequestChildPointEnabled : kRequestChildEnabled;
    int32_t answer = Ask(parent, request, id, flags, g);
    if (answer != -1) return answer;
  }
  if (g->regen_method) {
    int32_t answer = Ask(g, kRequestEnabled, id, flags, g);
    if (answer != -1) return answer;
  }
  if (g->type > 18) return 0;
  if (g->type == DB_GRF_TYPE_GENERAL && !g->regen_method && id >= 41 && id <= 44) return 0;
  // Under a parent with a method, the parent-method column is read instead of the type's column. A
  // zero level is retried in the 3D column for a graphic without the 2D flag. For the scale-system
  // ID, a non-strict request also tries the type's fallback.
  LONG level = parent_method ? EnableLevel(id, kColumnParentMethod) : EnableLevel(id, g->type);
  if (!level && !(g->flags & DB_GRF_2D)) level = EnableLevel(id, kColumn3D);
  if (!level && id == DB_PROP_SCALE_SYSTEM && !(flags & DB_PROP_ENABLE_STRICT)) level = ScaleSystemFallback(g->type);
  return level;
}

LONG Level(GraphicStruct* g, DWORD id, DWORD flags) {
  // The result is never negative; callers take a positive level as enabled.
  switch (SectionOfId(g, id)) {
    case DB_PROP_SECTION_CUSTOM: {
      // A custom ID is enabled on the graphic that holds it, whatever its method.
      CustomSection* s = SectionOf(g);
      return s && s->Find(id) ? 3 : 0;
    }
    case DB_PROP_SECTION_METHOD: {
      if (!g->regen_method) return 0;
      int32_t answer = Ask(g, kRequestEnabled, id, flags, g);
      // Only a positive answer is taken. A 0, or any negative other than -1, gives 0.
      if (answer > 0) return answer;
      // A method that leaves the answer to the library enables its own properties.
      if (answer == -1) {
        MethodLink m = MethodOf(g);
        VARTYPE t = seam::Ask<&RegenDispatch::property_type>(VARTYPE(VT_EMPTY), m.app, m.method, g, id, 0);
        return t != VT_EMPTY ? 3 : 0;
      }
      return 0;
    }
    default: {
      LONG level = BuiltinLevel(g, id, flags);
      // With the no-measure flag, IDs 106 to 154 count as disabled even when enabled otherwise. A
      // negative level becomes 0.
      if (level > 0 && (flags & DB_PROP_ENABLE_NO_MEASURE) && id >= 106 && id <= 154) level = 0;
      return level > 0 ? level : 0;
    }
  }
}

// Writes the level even when it is 0. Returns true only when it is positive.
bool CopyLevelToCaller(LONG value, LONG* level) {
  if (level) *level = value;
  return value > 0;
}

int GetRouted(GraphicStruct* g, DWORD id, bool as_text, VARTYPE type, VARIANT* value) {
  switch (SectionOfId(g, id)) {
    case DB_PROP_SECTION_CUSTOM: {
      CustomSection* s = SectionOf(g);
      CustomProperty* p = s ? s->Find(id) : nullptr;
      return p && ConvertVariant(p->value, type, value) ? 1 : 0;
    }
    case DB_PROP_SECTION_METHOD: {
      if (!g->regen_method) return 0;
      MethodLink m = MethodOf(g);
      // The method's result, including -1 when the prototype gives no better answer, is returned
      // as given.
      int32_t r = seam::Ask<&RegenDispatch::get_property>(int32_t(0), m.app, m.method, g, id, as_text ? 1 : 0, type, value);
      // Not set: the object style's prototype answers, asked once.
      if (r == -1)
        if (GraphicStruct* proto = StylePrototype(g))
          r = seam::Ask<&RegenDispatch::get_property>(int32_t(0), m.app, m.method, proto, id, as_text ? 1 : 0, type, value);
      return r;
    }
    default: {
      VARIANT held;
      // held is cleared whether or not the read succeeded.
      if (!GetBuiltin(g, id, as_text, &held)) {
        DbVariantClear(&held);
        return 0;
      }
      bool ok = ConvertVariant(held, type, value);
      DbVariantClear(&held);
      return ok ? 1 : 0;
    }
  }
}

int SetRouted(GraphicStruct* g, DWORD id, VARTYPE type, const void* value, DWORD flags) {
  // The database ID is refused here, matching GraphicIsReadOnlyProperty.
  if (id == DB_PROP_DATABASE_ID) return 0;
  const int section = SectionOfId(g, id);
  if (section == DB_PROP_SECTION_METHOD) {
    if (!g->regen_method) return 0;
    MethodLink m = MethodOf(g);
    int ok = seam::Ask<&RegenDispatch::set_property>(0, m.app, m.method, g, id, type, value, flags);
    // Only a successful write marks the graphic dirty.
    if (ok) GraphicSetDirty(g, 1);
    return ok ? 1 : 0;
  }
  VARIANT v;
  // The custom and built-in sections take the value as a VARIANT. When conversion fails, whatever
  // v holds is cleared.
  if (!VariantFromData(type, value, &v)) {
    DbVariantClear(&v);
    return 0;
  }
  // Clear frees v on every return below, so the early returns need no clearing of their own.
  struct Clear {
    VARIANT* v;
    ~Clear() { DbVariantClear(v); }
  } clear{&v};
  if (section == DB_PROP_SECTION_CUSTOM) {
    CustomSection* s = SectionOf(g);
    CustomProperty* p = s ? s->Find(id) : nullptr;
    if (!p) return 0;
    VARIANT copy;
    DbVariantInit(&copy);
    // The value is converted into a separate VARIANT, which p then takes over; v itself is still
    // freed by Clear.
    if (!ConvertVariant(v, VT_VARIANT, &copy)) return 0;
    VARIANT old = p->value;
    p->value = copy;
    // If the section cannot be stored back, the old value is restored and the new one freed, so
    // the graphic keeps what it had. Only after a successful store is the old value freed and the
    // graphic touched.
    if (!StoreSection(g, s)) {
      p->value = old;
      DbVariantClear(&copy);
      return 0;
    }
    DbVariantClear(&old);
    TouchGraphic(g);
    return 1;
  }
  // A built-in property that does not apply to the graphic is not written.
  if (Level(g, id, 0) <= 0) return 0;
  if (!SetBuiltin(g, id, v)) return 0;
  GraphicSetDirty(g, 1);
  return 1;
}

}  // namespace

// Uses the application of the graphic's drawing. A graphic without a drawing, or a drawing without
// an application, falls back to the current application.
MethodLink MethodOf(GraphicStruct* g) {
  AppStruct* app = nullptr;
  if (DrawingStruct* d = DrawingOf(g)) app = AppOfDrawing(d);
  if (!app) app = AppGetCurrentApp();
  return {app, g->regen_method};
}

// Unlike the exported entry points, these do no handle check and no Guarded wrapping, so callers
// must pass a valid graphic.
int GetPropertyInternal(GraphicStruct* g, DWORD id, bool as_text, VARTYPE type, VARIANT* value) {
  return GetRouted(g, id, as_text, type, value);
}

int SetPropertyInternal(GraphicStruct* g, DWORD id, VARTYPE type, const void* value, DWORD flags) {
  return SetRouted(g, id, type, value, flags);
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

DRAWBASE_API int GraphicGetPropertySection(HGRAPHIC graphic, DWORD id) {
  // -1 marks a handle that is not a graphic, which no section number can be mistaken for.
  if (!IsGraphic(graphic)) return -1;
  return SectionOfId(graphic, id);
}

// Tests only the custom bits. So an ID past the built-in range without them also gives 1, though
// SectionOfId sends it to the method section.
DRAWBASE_API int IsGraphicBuiltInProperty(DWORD id) { return (id & DB_PROP_CUSTOM_BITS) == 0 ? 1 : 0; }

// Example: with the full mask, a method reporting 5 and two custom properties give
// kBuiltinCount+7. A custom-only graphic gives just 2.
DRAWBASE_API DWORD GraphicPropertyCountEx(HGRAPHIC graphic, DWORD mask) {
  if (!IsGraphic(graphic)) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    DWORD n = 0;
    if (!CustomOnly(graphic)) {
      if (mask & DB_PROP_MASK_BUILTIN) n += kBuiltinCount;
      if (mask & DB_PROP_MASK_METHOD) n += MethodCount(graphic);
    }
    if (mask & DB_PROP_MASK_CUSTOM) n += CustomCount(graphic);
    return n;
  });
}

DRAWBASE_API DWORD GraphicPropertyCount(HGRAPHIC graphic) { return GraphicPropertyCountEx(graphic, DB_PROP_MASK_ALL); }

// Writes built-in IDs first, then method IDs, then custom IDs, so ids must hold at least
// GraphicPropertyCountEx for the same mask. Returns the number written.
DRAWBASE_API DWORD GraphicPropertyMapEx(HGRAPHIC graphic, DWORD* ids, DWORD mask) {
  if (!IsGraphic(graphic) || !ids) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    DWORD n = 0;
    if (!CustomOnly(graphic)) {
      if (mask & DB_PROP_MASK_BUILTIN)
        for (DWORD id = 1; id <= kBuiltinCount; ++id) ids[n++] = id;
      if (DWORD count = (mask & DB_PROP_MASK_METHOD) ? MethodCount(graphic) : 0) {
        // The method writes into a buffer of the size it announced, never the caller's.
        std::vector<DWORD> method(count);
        MethodLink m = MethodOf(graphic);
        int32_t got = seam::Ask<&RegenDispatch::property_map>(int32_t(0), m.app, m.method, graphic, method.data());
        // Stops at the announced count even if the method reports more. A zero or negative result
        // adds nothing.
        for (int32_t i = 0; i < got && DWORD(i) < count; ++i) ids[n++] = method[std::size_t(i)];
      }
    }
    if (mask & DB_PROP_MASK_CUSTOM)
      if (CustomSection* s = SectionOf(graphic))
        for (const CustomProperty& p : s->properties) ids[n++] = p.id;
    return n;
  });
}

DRAWBASE_API DWORD GraphicPropertyMap(HGRAPHIC graphic, DWORD* ids) {
  return GraphicPropertyMapEx(graphic, ids, DB_PROP_MASK_ALL);
}

// Returns the full name length but copies at most size-1 characters plus a terminator. Example: a
// 10-character name with size 4 writes 3 characters and 0, and returns 10. A null buffer or size 0
// only returns the length.
DRAWBASE_API LONG GraphicPropertyName(HGRAPHIC graphic, DWORD id, char* buffer, LONG size, int display) {
  if (!IsGraphic(graphic)) return 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    std::string name;
    switch (SectionOfId(graphic, id)) {
      case DB_PROP_SECTION_CUSTOM: {
        CustomSection* s = SectionOf(graphic);
        CustomProperty* p = s ? s->Find(id) : nullptr;
        if (!p) return 0;
        name = p->name;
        break;
      }
      case DB_PROP_SECTION_METHOD: {
        if (!graphic->regen_method) return 0;
        MethodLink m = MethodOf(graphic);
        // The buffer is blanked first, so a method that writes nothing leaves empty text. The
        // method's return value is passed back unchanged.
        if (size > 0 && buffer) buffer[0] = 0;
        return seam::Ask<&RegenDispatch::property_name>(int32_t(0), m.app, m.method, graphic, id, buffer, int32_t(size),
                                                        DWORD(display ? 1 : 0));
      }
      default:
        // display picks the display name; otherwise the script name is used.
        name = display ? Builtin(id)->display : Builtin(id)->script;
        break;
    }
    if (buffer && size > 0) {
      std::size_t n = std::min<std::size_t>(name.size(), std::size_t(size) - 1);
      std::memcpy(buffer, name.data(), n);
      buffer[n] = 0;
    }
    return LONG(name.size());
  });
}

DRAWBASE_API int GraphicGetIDsOfNames(HGRAPHIC graphic, const char* const* names, UINT count, DWORD locale,
                                      LONG* ids) {
  if (!ids) return 0;
  // Every slot is set to -1 before the graphic is checked, so any name not found keeps -1.
  for (UINT i = 0; i < count; ++i) ids[i] = -1;
  if (!IsGraphic(graphic) || !names) return 0;
  return Guarded<int>(0, [&]() -> int {
    bool all = true;
    CustomSection* s = SectionOf(graphic);
    MethodLink m = MethodOf(graphic);
    // Each name is tried as a built-in script name, then by the method (one name per call), then
    // as a custom name. A custom-only graphic goes straight to the custom names. The result is 1
    // only when every name is found; a null name counts as not found.
    for (UINT i = 0; i < count; ++i) {
      const char* name = names[i];
      if (!name) {
        all = false;
        continue;
      }
      if (!CustomOnly(graphic)) {
        if (DWORD id = BuiltinByScript(name)) {
          ids[i] = LONG(id);
          continue;
        }
        if (graphic->regen_method) {
          int32_t found = -1;
          const char* one[1] = {name};
          seam::Ask<&RegenDispatch::ids_of_names>(0, m.app, m.method, graphic, one, 1u, locale, &found);
          if (found != -1) {
            ids[i] = found;
            continue;
          }
        }
      }
      if (CustomProperty* p = s ? s->FindName(name) : nullptr) {
        ids[i] = LONG(p->id);
        continue;
      }
      all = false;
    }
    return all ? 1 : 0;
  });
}

DRAWBASE_API VARTYPE GraphicPropertyType(HGRAPHIC graphic, DWORD id, int asText) {
  if (!IsGraphic(graphic)) return VT_EMPTY;
  return Guarded<VARTYPE>(VT_EMPTY, [&]() -> VARTYPE {
    switch (SectionOfId(graphic, id)) {
      case DB_PROP_SECTION_CUSTOM: {
        CustomSection* s = SectionOf(graphic);
        CustomProperty* p = s ? s->Find(id) : nullptr;
        return p ? p->value.vt : VARTYPE(VT_EMPTY);
      }
      case DB_PROP_SECTION_METHOD: {
        if (!graphic->regen_method) return VT_EMPTY;
        MethodLink m = MethodOf(graphic);
        return seam::Ask<&RegenDispatch::property_type>(VARTYPE(VT_EMPTY), m.app, m.method, graphic, id, asText);
      }
      default: {
        const BuiltinProperty* row = Builtin(id);
        // asText picks the row's text type instead of its value type.
        return asText ? row->text_type : row->type;
      }
    }
  });
}

DRAWBASE_API LONG dbGetPropertyQueryType(HGRAPHIC graphic, DWORD id) {
  // A null graphic is accepted and answered from the table alone. A non-null handle that is not a
  // graphic gives 0.
  if (graphic && !IsGraphic(graphic)) return 0;
  return Guarded<LONG>(0, [&] { return TableAnswer(graphic, id, kRequestQueryType, kColumnQueryType); });
}

DRAWBASE_API LONG dbGetPropertyAggEnableTypes(HGRAPHIC graphic, DWORD id) {
  if (graphic && !IsGraphic(graphic)) return 0;
  return Guarded<LONG>(0, [&] { return TableAnswer(graphic, id, kRequestAggregate, kColumnAggregate); });
}

DRAWBASE_API LONG dbGraphicPropertyCanbeParameter(HGRAPHIC graphic, DWORD id) {
  if (graphic && !IsGraphic(graphic)) return 0;
  return Guarded<LONG>(0, [&] { return TableAnswer(graphic, id, kRequestParameter, kColumnParameter); });
}

DRAWBASE_API int GraphicIsReadOnlyProperty(HGRAPHIC, DWORD id) { return id == DB_PROP_DATABASE_ID ? 1 : 0; }

DRAWBASE_API int GraphicGetPropertyEnable(HGRAPHIC graphic, DWORD id, DWORD flags, LONG* level) {
  // level is zeroed first, so it reads 0 on each path that fails.
  if (level) *level = 0;
  // Without a graphic, only the print-style ID is enabled, at level 7.
  if (!graphic) return CopyLevelToCaller(id == DB_PROP_PRINT_STYLE ? 7 : 0, level) ? 1 : 0;
  if (!IsGraphic(graphic)) return 0;
  return Guarded<int>(0, [&] { return CopyLevelToCaller(Level(graphic, id, flags), level) ? 1 : 0; });
}

DRAWBASE_API int GraphicGetPropertyEx(HGRAPHIC graphic, DWORD id, int asText, VARTYPE type, VARIANT* value,
                                      DWORD) {
  if (!IsGraphic(graphic) || !value) return 0;
  return Guarded<int>(0, [&] { return GetRouted(graphic, id, asText != 0, type, value); });
}

DRAWBASE_API int GraphicSetProperty(HGRAPHIC graphic, DWORD id, VARTYPE type, const void* value, DWORD flags) {
  // Writing needs a live graphic, while reading needs only a graphic.
  if (!IsLive(graphic)) return 0;
  return Guarded<int>(0, [&] { return SetRouted(graphic, id, type, value, flags); });
}

DRAWBASE_API int IsPropertyChangesGeometry(HGRAPHIC graphic, DWORD id) {
  if (!IsGraphic(graphic)) return 0;
  return Guarded<int>(0, [&]() -> int {
    if (graphic->regen_method) {
      int32_t answer = Ask(graphic, kRequestChangesGeometry, id, 0, graphic);
      // A method answer other than -1 decides. Otherwise the rules below apply.
      if (answer != -1) return answer ? 1 : 0;
    }
    // A custom property is the user's own value: it does not shape the graphic.
    if (SectionOfId(graphic, id) == DB_PROP_SECTION_CUSTOM) return 0;
    // ID 0 and IDs past the built-in range count as changing geometry.
    if (id == 0 || id > kBuiltinCount) return 1;
    // For a viewport, IDs 1 to 4 and 18 change geometry. Without this check the switch would give
    // 0 for ID 1 and ask the scale system for the others.
    if (graphic->type == DB_GRF_TYPE_VIEWPORT && ((id >= 1 && id <= 4) || id == 18)) return 1;
    switch (id) {
      case 1: case 5: case 6: case 7: case 8: case 16: case 17: case 20: case 21: case 22: case 41: case 42:
      case 43: case 48: case 49: case 50: case 51: case 52: case 53: case 57: case 142: case 143:
        return 0;
      case 2: case 3: case 4: case 11: case 18: case 56: case 88: {
        // These IDs change geometry only under scale system 0 or 4. Example: ID 2 on a
        // non-viewport graphic under system 2 gives 0.
        LONG system = GraphicGetScaleSystem(graphic);
        return system == 0 || system == 4 ? 1 : 0;
      }
      case 54:
        return graphic->type == DB_GRF_TYPE_TEXT ? 0 : 1;
      default:
        return 1;
    }
  });
}

DRAWBASE_API int GraphicSetPropertiesFrom(HGRAPHIC target, HGRAPHIC source, int withStyle) {
  if (!IsLive(target) || !IsGraphic(source) || target == source) return 0;
  return Guarded<int>(0, [&]() -> int {
    // Styles are copied first, whether or not the methods match.
    GraphicSetStyles(target, source, 0);
    // Method properties, and with withStyle the style tree, are copied only when both graphics
    // share the same method.
    if (target->regen_method == source->regen_method) {
      if (withStyle) GraphicSetStyleTree(target, GraphicGetStyleTree(source));
      if (DWORD count = MethodCount(source)) {
        std::vector<DWORD> ids(count);
        MethodLink m = MethodOf(source);
        int32_t got = seam::Ask<&RegenDispatch::property_map>(int32_t(0), m.app, m.method, source, ids.data());
        for (int32_t i = 0; i < got && DWORD(i) < count; ++i) {
          DWORD id = ids[std::size_t(i)];
          // Each ID the source enables for copying is read as a VARIANT and written to the target
          // with flags 0. A failed write is not reported.
          if (Level(source, id, DB_PROP_PURPOSE_COPY) <= 0) continue;
          VARIANT v;
          DbVariantInit(&v);
          if (GetRouted(source, id, false, VT_VARIANT, &v) == 1) SetRouted(target, id, VT_VARIANT, &v, 0);
          DbVariantClear(&v);
        }
      }
    }
    if (!source->custom_properties) return 1;
    // A target without custom properties gets the source's whole block. Otherwise each property is
    // added by name, and the first failure returns 0 while keeping the ones already added.
    if (!target->custom_properties) {
      if (!CopyCustomBlock(target, source)) return 0;
      TouchGraphic(target);
      return 1;
    }
    CustomSection* s = SectionOf(source);
    if (!s) return 1;
    for (const CustomProperty& p : s->properties)
      if (!GraphicAddProperty(target, p.name.c_str(), &p.value)) return 0;
    return 1;
  });
}
