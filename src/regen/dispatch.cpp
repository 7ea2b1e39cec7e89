// Dispatch to regeneration methods: every exported RegenMethod* call finds the method's
// descriptor and calls its native entry point with the caller's arguments. Only native methods
// run here; a placeholder or a method of an unsupported kind answers as an absent one.
#include "regen/registry.h"

#include "app/app_state.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace drawbase::regen {

namespace {

// The entry slot is cast to whatever Fn the caller names, so Fn must be the signature of that
// entry; a null descriptor gives a null function, and every caller tests it before calling.
template <class Fn>
Fn EntryOf(const RegenMethodInfo* d, DbRegenEntry entry) {
  return d ? reinterpret_cast<Fn>(d->entries[entry]) : nullptr;
}

// The application a graphic call is made for: the caller's, else the graphic's, else the
// current one (resolved later by MethodTable).
HAPP AppFor(HAPP app, HGRAPHIC graphic) {
  if (app) return app;
  return graphic ? GraphicGetApp(graphic) : nullptr;
}

// The native entry `entry` of method `id`, or null.
template <class Fn>
Fn NativeEntry(HAPP app, uint32_t id, DbRegenEntry entry) {
  // Any failed step of the lookup (no table, no such ID, no native descriptor, an empty slot) ends
  // in a null function, so callers need only one test.
  return EntryOf<Fn>(NativeDescriptor(app, id), entry);
}

// Calls the native entry with `args`; 0 when there is none.
template <class Fn, class... Args>
int32_t CallNative(HAPP app, uint32_t id, DbRegenEntry entry, Args... args) {
  // The arguments are forwarded by value in the order given; a missing entry answers 0, which
  // callers cannot tell from a method that itself answered 0.
  Fn fn = NativeEntry<Fn>(app, id, entry);
  return fn ? fn(args...) : 0;
}

// The node-edit calls take the method from the graphic.
int32_t NodeEdit(HAPP app, HGRAPHIC graphic, DbRegenEntry entry, DB_UINT_PTR a, DB_UINT_PTR b, DB_UINT_PTR c,
                 DB_UINT_PTR d) {
  // The method ID is read from the graphic itself, so a node-edit call always reaches the
  // graphic's own method; the graphic also supplies the application when `app` is null.
  uint32_t id = GraphicGetRegenMethod(graphic);
  return CallNative<DbRegenNodeEditProc>(AppFor(app, graphic), id, entry, graphic, a, b, c, d);
}

// The methods being asked request 54 on this thread, so that a method whose answer needs its
// own base ID is not asked again, while a nested lookup of another method still asks that one.
thread_local std::vector<std::pair<HTABLE, uint32_t>> t_asking_base;

// Every text answer in this file goes out through this one copy, so the caller's buffer is filled
// by the same rule everywhere.
int32_t CopyText(const char* text, char* buffer, int32_t size) {
  return app::CopyOutCopied(text, buffer, size);
}

// Name or description of method `id` of `app` (ID 0: "Internal").
int32_t DescriptionOf(HAPP app, uint32_t id, char* buffer, int32_t size) {
  // ID 0 answers kInternal without touching the method table.
  if (!id) return CopyText(kInternal, buffer, size);
  RegenMethodInfo* d = Descriptor(app, id);
  // For an unknown ID the buffer, when it has room, is left as an empty string and 0 is returned.
  if (!d) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return CopyText(d->description, buffer, size);
}

}  // namespace

}  // namespace drawbase::regen

using namespace drawbase;
using namespace drawbase::regen;

extern "C" {

// ---- names and kinds ------------------------------------------------------------------------

DRAWBASE_API uint32_t RegenMethodFromDescription(HAPP app, const char* description) {
  // A null description resolves to 0, the same ID as kInternal.
  if (!description) return 0;
  // This match with kInternal is exact and case-sensitive, while the table search below ignores
  // case.
  if (std::strcmp(description, kInternal) == 0) return 0;
  // The table walk runs inside platform::Guarded, with 0 as its fallback value.
  return platform::Guarded<uint32_t>(0, [&]() -> uint32_t {
    HTABLE table = MethodTable(app);
    if (!table) return 0;
    DWORD cursor = 0;
    // The walk stops at the first ID 0, so ID 0 is never examined as a table entry.
    for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) {
      RegenMethodInfo* d = DescriptorIn(table, id);
      // Placeholders are skipped, so a description never resolves to one; when two methods share a
      // description, the first in table order wins.
      if (d && d->kind != DB_REGEN_KIND_PLACEHOLDER && platform::CompareNoCase(d->description, description) == 0)
        return id;
    }
    return 0;
  });
}

// The name comes from the table entry, while the description comes from the method's descriptor.
DRAWBASE_API int32_t RegenMethodName(HAPP app, uint32_t id, char* buffer, int32_t size) {
  if (!id) return CopyText(kInternal, buffer, size);
  HTABLE table = MethodTable(app);
  if (!table || !IsTableEntryExists(table, id)) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  // The name goes into a zeroed 64-byte local before it is copied out to the caller's buffer.
  char name[64] = {};
  TableEntryGetName(table, id, name, sizeof name);
  return CopyText(name, buffer, size);
}

DRAWBASE_API int32_t RegenMethodDescription(HAPP app, uint32_t id, char* buffer, int32_t size) {
  return DescriptionOf(app, id, buffer, size);
}

// Same as RegenMethodDescription, except that the first byte is cleared before the lookup runs.
DRAWBASE_API int32_t RegenMethodGetDesc(HAPP app, uint32_t id, char* buffer, int32_t size) {
  if (buffer && size > 0) buffer[0] = 0;
  return DescriptionOf(app, id, buffer, size);
}

DRAWBASE_API int16_t RegenMethodGetType(HAPP app, uint32_t id) {
  // Any descriptor counts here, placeholders included; -1 marks an unknown ID.
  RegenMethodInfo* d = Descriptor(app, id);
  return d ? int16_t(d->kind) : int16_t(-1);
}

// Only ID 0 has a detail level, kept on the method table; any other ID answers 0 and leaves it
// unchanged.
DRAWBASE_API int16_t RegenMethodGetDetail(HAPP app, uint32_t id) { return id ? 0 : Detail(MethodTable(app)); }

DRAWBASE_API int16_t RegenMethodSetDetail(HAPP app, uint32_t id, int16_t value) {
  return id ? 0 : SetDetail(MethodTable(app), value);
}

DRAWBASE_API int IsRegenMethodDummy(HTABLE table, uint32_t id, int ask) {
  if (!id) return 0;
  // A null table means the current application's table.
  if (!table) table = MethodTable(nullptr);
  RegenMethodInfo* d = DescriptorIn(table, id);
  if (!d) return 0;
  if (d->kind == DB_REGEN_KIND_PLACEHOLDER) return 1;
  // Without `ask`, only a placeholder descriptor counts as a dummy; only a native method is ever
  // asked.
  if (!ask || d->kind != DB_REGEN_KIND_NATIVE) return 0;
  auto request = EntryOf<DbRegenRequestProc>(d, DB_REGEN_ENTRY_REQUEST);
  // The method is asked with no graphic, and only an answer of exactly 1 marks it as a
  // placeholder.
  return request && request(nullptr, DB_REGEN_REQ_IS_PLACEHOLDER, nullptr) == 1 ? 1 : 0;
}

DRAWBASE_API HGRAPHIC RegenMethodNewGraphic(HDRAWING drawing, uint32_t method, int type, HGRAPHIC templ,
                                            uint32_t) {
  // The graphic is made for the drawing's application (never the drawing handle itself).
  HAPP app = nullptr;
  // With no drawing, `app` stays null and GraphicNewEx gets a null application.
  if (drawing) {
    app = DrawingGetApp(drawing);
    // A drawing without an application fails here and does not fall back to the current one.
    if (!app) {
      DB_TRACE("RegenMethodNewGraphic: the drawing belongs to no application");
      return nullptr;
    }
  }
  return GraphicNewEx(app, method, type, templ, 1);
}

// ---- entry points passed through --------------------------------------------------------------

DRAWBASE_API int32_t RegenMethodOpen(HAPP app, uint32_t id) {
  // Open and Close carry no graphic, so only the caller's `app` or the current one can be used.
  return CallNative<DbRegenOpenCloseProc>(app, id, DB_REGEN_ENTRY_OPEN);
}

DRAWBASE_API int32_t RegenMethodClose(HAPP app, uint32_t id) {
  return CallNative<DbRegenOpenCloseProc>(app, id, DB_REGEN_ENTRY_CLOSE);
}

DRAWBASE_API int32_t RegenMethodSetDefaults(HAPP app, uint32_t id, HGRAPHIC graphic, void* data) {
  return CallNative<DbRegenDefaultsProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_SET_DEFAULTS, graphic, data);
}

DRAWBASE_API int32_t RegenMethodUpdateDefaults(HAPP app, uint32_t id, HGRAPHIC graphic, void* data) {
  return CallNative<DbRegenDefaultsProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_UPDATE_DEFAULTS, graphic,
                                         data);
}

DRAWBASE_API int32_t RegenMethodGetNODEEDData(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b,
                                              DB_UINT_PTR c, DB_UINT_PTR d) {
  return NodeEdit(app, graphic, DB_REGEN_ENTRY_GET_NODEED_DATA, a, b, c, d);
}

DRAWBASE_API int32_t RegenMethodSetNODEEDVertex(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b,
                                                DB_UINT_PTR c, DB_UINT_PTR d) {
  return NodeEdit(app, graphic, DB_REGEN_ENTRY_SET_NODEED_VERTEX, a, b, c, d);
}

DRAWBASE_API int32_t RegenMethodGetNODEEDWorkPlaneMatrix(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a,
                                                         DB_UINT_PTR b, DB_UINT_PTR c, DB_UINT_PTR d) {
  return NodeEdit(app, graphic, DB_REGEN_ENTRY_GET_NODEED_WORKPLANE, a, b, c, d);
}

DRAWBASE_API int32_t RegenMethodCanNODEED(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b,
                                          DB_UINT_PTR c, DB_UINT_PTR d) {
  return NodeEdit(app, graphic, DB_REGEN_ENTRY_CAN_NODEED, a, b, c, d);
}

DRAWBASE_API int32_t RegenMethodCanSubSelect(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a) {
  return CallNative<DbRegenSubSelectProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_CAN_SUB_SELECT, graphic, a);
}

DRAWBASE_API int32_t RegenMethodGetPropPage(HAPP app, uint32_t id, DB_UINT_PTR a, DB_UINT_PTR b) {
  return CallNative<DbRegenPassProc>(app, id, DB_REGEN_ENTRY_GET_PROP_PAGE, a, b);
}

DRAWBASE_API int32_t RegenMethodGetMetrics(HAPP app, uint32_t id, DB_UINT_PTR a, DB_UINT_PTR b) {
  return CallNative<DbRegenPassProc>(app, id, DB_REGEN_ENTRY_GET_METRICS, a, b);
}

DRAWBASE_API int32_t RegenMethodOnDisposeGraphic(HAPP app, uint32_t id, HGRAPHIC graphic) {
  // ID 0 answers 1 without a call, while an unknown or non-native ID answers 0.
  if (!id) return 1;
  return CallNative<DbRegenGraphicProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_ON_DISPOSE_GRAPHIC, graphic);
}

DRAWBASE_API int32_t RegenMethodExplode(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR b) {
  return CallNative<DbRegenExplodeProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_EXPLODE, graphic, b);
}

DRAWBASE_API int32_t RegenMethodGetSurface(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a,
                                           DB_UINT_PTR b) {
  return CallNative<DbRegenGraphicPassProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_GET_SURFACE, graphic, a, b);
}

DRAWBASE_API int32_t RegenMethodCreateTrimData(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a,
                                               DB_UINT_PTR b) {
  return CallNative<DbRegenGraphicPassProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_CREATE_TRIM_DATA, graphic,
                                            a, b);
}

DRAWBASE_API int32_t RegenMethodSplitByVertexToTwo(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a,
                                                   DB_UINT_PTR b) {
  return CallNative<DbRegenGraphicPassProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_SPLIT_BY_VERTEX, graphic,
                                            a, b);
}

DRAWBASE_API int32_t RegenMethodTrim(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b) {
  return CallNative<DbRegenGraphicPassProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_TRIM, graphic, a, b);
}

DRAWBASE_API int32_t RegenMethodDraw(HAPP app, uint32_t id, HGRAPHIC graphic, const MatrixStruct* matrix,
                                     ViewportStruct* viewport, int drawMode) {
  return CallNative<DbRegenDrawProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_DRAW, graphic, matrix, viewport,
                                     drawMode);
}

DRAWBASE_API int32_t RegenMethodOnNewGraphic(HAPP app, uint32_t id, HGRAPHIC graphic) {
  return CallNative<DbRegenGraphicProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_ON_NEW_GRAPHIC, graphic);
}

DRAWBASE_API int32_t RegenMethodOnCopyGraphic(HAPP app, uint32_t id, HGRAPHIC copy, HGRAPHIC source) {
  // The application comes from the source graphic, not from the copy.
  return CallNative<DbRegenCopyProc>(AppFor(app, source), id, DB_REGEN_ENTRY_ON_COPY_GRAPHIC, copy, source);
}

DRAWBASE_API int32_t RegenMethodOnTransformGraphic(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                   const MatrixStruct* matrix) {
  return CallNative<DbRegenTransformProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_ON_TRANSFORM, graphic, matrix);
}

DRAWBASE_API int32_t RegenMethodBeforeTransformGraphic(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                       const MatrixStruct* matrix) {
  return CallNative<DbRegenTransformProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_BEFORE_TRANSFORM, graphic,
                                          matrix);
}

DRAWBASE_API int32_t RegenMethodAfterTransformGraphic(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                      const MatrixStruct* matrix) {
  return CallNative<DbRegenTransformProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_AFTER_TRANSFORM, graphic,
                                          matrix);
}

DRAWBASE_API int32_t RegenMethodGetDistance(HAPP app, uint32_t id, HGRAPHIC graphic, const VertexStruct* point,
                                            double* distance) {
  return CallNative<DbRegenDistanceProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_GET_DISTANCE, graphic, point,
                                         distance);
}

DRAWBASE_API int32_t RegenMethodGetExtents(HAPP app, uint32_t id, HGRAPHIC graphic, ExtentsStruct* out,
                                           const MatrixStruct* matrix) {
  return CallNative<DbRegenExtentsProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_GET_EXTENTS, graphic, out,
                                        matrix);
}

// Answers 0 for every method and argument.
DRAWBASE_API int32_t RegenMethodDoAutoPage(HAPP, uint32_t, HGRAPHIC, DB_UINT_PTR) {
  // Automatic pages are built from the page information of automation and managed methods,
  // which are not supported here.
  return 0;
}

DRAWBASE_API int32_t RegenMethodEditProperties(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR parent) {
  // Uses the same entry as RegenMethodGetPropPage, but the graphic handle is passed as the entry's
  // first argument.
  return CallNative<DbRegenPassProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_GET_PROP_PAGE,
                                     reinterpret_cast<DB_UINT_PTR>(graphic), parent);
}

// ---- regeneration ---------------------------------------------------------------------------

DRAWBASE_API int32_t RegenMethodRegen(HAPP app, uint32_t id, HGRAPHIC graphic) {
  app = AppFor(app, graphic);
  RegenMethodInfo* d = Descriptor(app, id);
  if (!d) return 0;
  // Placeholders and other kinds answer 0, just like an absent method.
  if (d->kind != DB_REGEN_KIND_NATIVE) return 0;
  auto regen = EntryOf<DbRegenGraphicProc>(d, DB_REGEN_ENTRY_REGEN);
  HDRAWING drawing = graphic ? GraphicGetDrawing(graphic) : nullptr;
  // A graphic with no drawing is not regenerated, since the modified mark can only be restored on
  // a drawing.
  if (!drawing || !regen) return 0;
  // Regeneration never marks the drawing modified by itself: the mark is put back as it was,
  // with a fresh stamp when it was set.
  bool modified = (DrawingGetStateFlags(drawing) & 1u) != 0;
  int32_t result = regen(graphic);
  if (modified)
    seam::Tell<&seam::DrawingLink::mark_modified>(drawing, 0);
  else
    DrawingSetModified(drawing, 0);
  return result;
}

// ---- requests -----------------------------------------------------------------------------

DRAWBASE_API int32_t RegenMethodRequestEx(HAPP app, uint32_t id, HGRAPHIC graphic, uint32_t request, void* data) {
  // -1 means no request entry, so it can be told apart from a method's own 0.
  auto fn = NativeEntry<DbRegenRequestProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_REQUEST);
  return fn ? fn(graphic, request, data) : -1;
}

DRAWBASE_API int32_t RegenMethodRequest(HAPP app, HGRAPHIC graphic, uint32_t request, void* data) {
  // A graphic of the internal method (ID 0) answers -1 without any lookup.
  uint32_t id = GraphicGetRegenMethod(graphic);
  if (!id) return -1;
  return RegenMethodRequestEx(app, id, graphic, request, data);
}

DRAWBASE_API int32_t RegenMethodGetStockPropPages(HAPP app, uint32_t id, HGRAPHIC graphic, void* data) {
  return RegenMethodRequestEx(app, id, graphic, DB_REGEN_REQ_STOCK_PROP_PAGES, data);
}

DRAWBASE_API int32_t GraphicGetStockPropPages(HGRAPHIC graphic, void* data) {
  uint32_t id = GraphicGetRegenMethod(graphic);
  if (!id) return -1;
  // The null application makes the lookup take the graphic's application.
  return RegenMethodGetStockPropPages(nullptr, id, graphic, data);
}

DRAWBASE_API DWORD RegenMethodGetBaseID(HAPP app, uint32_t id, HGRAPHIC graphic) {
  app = AppFor(app, graphic);
  HTABLE table = MethodTable(app);
  RegenMethodInfo* d = DescriptorIn(table, id);
  if (!d) return 0;
  // Only a native method with a request entry is asked; every other kind keeps its descriptor's
  // baseID.
  auto request = d->kind == DB_REGEN_KIND_NATIVE ? EntryOf<DbRegenRequestProc>(d, DB_REGEN_ENTRY_REQUEST) : nullptr;
  const std::pair<HTABLE, uint32_t> key{table, id};
  // The key pairs the table with the ID, so the same ID in another application's table is still
  // asked; a repeated ask for a key already in progress returns d->baseID.
  if (!request || std::find(t_asking_base.begin(), t_asking_base.end(), key) != t_asking_base.end())
    return d->baseID;
  uint32_t stored = 0;
  DbRegenBaseIdRequest block{&stored};
  // The key was absent before this push (the test above), and nested asks remove their own keys,
  // so the find before erase locates exactly this entry.
  t_asking_base.push_back(key);
  int32_t answer = request(graphic, DB_REGEN_REQ_BASE_ID, &block);
  t_asking_base.erase(std::find(t_asking_base.begin(), t_asking_base.end(), key));
  // -1 means the method declines, and whatever it wrote into `stored` is ignored; any other answer
  // uses `stored`.
  if (answer == -1) return d->baseID;
  // A stored base outside the method section would route built-in or custom IDs to the method.
  if (stored < DB_REGEN_FIRST_PROPERTY_ID || stored >= DB_REGEN_PROPERTY_ID_LIMIT) {
    DB_TRACE("regeneration method %u answered base ID %u, outside the method section: its block is kept", id,
             stored);
    return d->baseID;
  }
  return stored;
}

// ---- properties ----------------------------------------------------------------------------

DRAWBASE_API int32_t RegenMethodPropertyCount(HAPP app, uint32_t id, HGRAPHIC graphic) {
  // Any kind of descriptor answers here, while the map below needs a native one.
  RegenMethodInfo* d = Descriptor(AppFor(app, graphic), id);
  return d ? int32_t(d->propertyCount) : 0;
}

DRAWBASE_API int32_t RegenMethodPropertyMap(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD* ids) {
  if (!ids) return 0;
  RegenMethodInfo* d = NativeDescriptor(AppFor(app, graphic), id);
  if (!d) return 0;
  // The map's count is clamped to the method's property count: with propertyCount 8, an answer of
  // 12 gives 8 and -1 gives 0; `ids` must have room for propertyCount entries.
  if (auto map = EntryOf<DbRegenPropertyMapProc>(d, DB_REGEN_ENTRY_PROPERTY_MAP))
    return std::clamp<int32_t>(map(graphic, ids), 0, int32_t(d->propertyCount));
  // Without a map of its own a method's properties are the first IDs of its block.
  for (uint32_t i = 0; i < d->propertyCount; ++i) ids[i] = d->baseID + i;
  return int32_t(d->propertyCount);
}

DRAWBASE_API int32_t RegenMethodGetPropertyName(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property,
                                                char* buffer, int32_t size, DWORD flags) {
  auto name = NativeEntry<DbRegenPropertyNameProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_PROPERTY_NAME);
  if (!name) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  // Size 0 writes nothing: the method is asked for the length only.
  if (!buffer || size <= 0) return std::max<int32_t>(0, name(graphic, property, nullptr, 0, flags));
  int32_t length = name(graphic, property, buffer, size, flags);
  // The last byte is terminated whatever the method wrote; the returned length is the method's own
  // and may exceed size - 1.
  buffer[size - 1] = 0;
  return std::max<int32_t>(0, length);
}

DRAWBASE_API VARTYPE RegenMethodGetPropertyType(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property,
                                                int asText) {
  auto type = NativeEntry<DbRegenPropertyTypeProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_PROPERTY_TYPE);
  // A method without a type entry reports VT_EMPTY.
  return type ? type(graphic, property, asText) : VARTYPE(VT_EMPTY);
}

DRAWBASE_API int RegenMethodGetIDsOfNames(HAPP app, uint32_t id, HGRAPHIC graphic, const char* const* names,
                                          uint32_t count, DWORD locale, int32_t* ids) {
  if (!names || !ids) return 0;
  auto fn = NativeEntry<DbRegenGetIDsOfNamesProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_GET_IDS_OF_NAMES);
  if (!fn) return 0;
  // Every slot is preset to -1, so a name the method leaves unresolved stays -1.
  for (uint32_t i = 0; i < count; ++i) ids[i] = -1;
  return fn(graphic, names, count, locale, ids) == 1 ? 1 : 0;
}

DRAWBASE_API int32_t RegenMethodGetPropertyEx(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property, int asText,
                                              VARTYPE type, VARIANT* value) {
  if (!value) return 0;
  auto get = NativeEntry<DbRegenGetPropertyProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_GET_PROPERTY);
  if (!get) return 0;
  int32_t answer = get(graphic, property, asText, type, value);
  // Only 1 and -1 pass through; any other answer, such as 2, becomes 0.
  return answer == 1 || answer == -1 ? answer : 0;
}

DRAWBASE_API int RegenMethodSetProperty(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property, VARTYPE type,
                                        const void* value, DWORD flags) {
  // A null value fails before the method is asked.
  if (!value) return 0;
  auto set = NativeEntry<DbRegenSetPropertyProc>(AppFor(app, graphic), id, DB_REGEN_ENTRY_SET_PROPERTY);
  // 1 only when the method says it stored the value.
  return set && set(graphic, property, type, value, flags) == 1 ? 1 : 0;
}

}  // extern "C"
