// The drawing's named identifier maps and the allocation of graphic and vertex identifiers.
#include "app/drawing_maps.h"

#include "app/app_state.h"
#include "app/drawing_tables.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/maps.h>

#include <cstring>
#include <new>

namespace drawbase::app {

namespace {

// Names of the two chain maps. The public init, update and dispose calls fall back to these
// strings when given no name, and CreateDrawingMaps makes both of them.
constexpr const char* kGraphicMapName = "Graphic_Map";
constexpr const char* kVertexMapName = "Vertex_Map";
// Bucket count handed to CZrwMap for every chain map and sequence map; the owned map gets 111
// instead.
constexpr uint32_t kChainMapSize = 1117;

// A null pointer and "" both count as empty, so lookup and creation by an empty name yield null,
// and the public calls substitute a default name.
bool Empty(const char* name) { return !name || !*name; }

// The maps are made with `new CZrwMap(...)` (never a derived class) and destroyed here; the
// class has no virtual destructor, so the exact type is destroyed explicitly.
void DeleteMap(CZrwMap* map) {
  if (!map) return;
  map->~CZrwMap();
  ::operator delete(map);
}

// Linear search of the singly linked named list with an exact, case-sensitive strcmp. The result
// is null when refs is absent, the name is empty or no map bears the name.
NamedMap* FindNamed(MapRefs* refs, const char* name) {
  if (!refs || Empty(name)) return nullptr;
  for (NamedMap* n = refs->named; n; n = n->next)
    if (std::strcmp(n->name, name) == 0) return n;
  return nullptr;
}

// A new map, or null (result code 1) when its construction ran out of memory.
CZrwMap* NewMap(uint32_t size, int keepFreeKeys, int ownsValues) {
  // A null pointer or a nonzero result code after construction counts as failure. The code read
  // here is set again on success when it was nonzero.
  uint16_t pending = DBAPIResult(1);
  CZrwMap* map = new (std::nothrow) CZrwMap(size, keepFreeKeys, ownsValues);
  bool failed = !map || DBAPIResult(1) != 0;
  if (failed) {
    // A map that was built but reported failure is destroyed here; DeleteMap ignores null.
    DeleteMap(map);
    DBAPISetResult(1);
    return nullptr;
  }
  if (pending) DBAPISetResult(pending);
  return map;
}

// Releases every chain entry held by a graphic or vertex map. Both entry kinds keep their
// next link in the same place. The graphics and vertices named by the entries forget that this
// drawing's maps hold them (they outlive the map when they were unlinked from every tree).
void ReleaseChains(DrawingStruct* d, CZrwMap* map, MapRole role) {
  static_assert(offsetof(GraphicMapEntry, next) == offsetof(VertexMapEntry, next));
  // GetStartPosition restarts iteration, and the loop takes exactly GetCount steps of
  // GetNextAssoc. Each value is the head of one identifier's chain, and the static_assert lets
  // vertex chains be walked through GraphicMapEntry pointers.
  map->GetStartPosition();
  for (uint32_t i = 0, n = map->GetCount(); i < n; ++i) {
    uint32_t key = 0;
    void* value = nullptr;
    map->GetNextAssoc(key, value);
    auto* e = static_cast<GraphicMapEntry*>(value);
    while (e) {
      // The next link is read before the entry is freed below.
      GraphicMapEntry* next = e->next;
      if (role == MapRole::VertexChains) {
        VertexStruct* v = reinterpret_cast<VertexMapEntry*>(e)->vertex;
        // The link is cleared only when it names this drawing, so an item that has since entered
        // another drawing keeps its link.
        if (v && v->mapped_in == d) v->mapped_in = nullptr;
      } else if (e->graphic && e->graphic->mapped_in == d) {
        e->graphic->mapped_in = nullptr;
      }
      // The map is not updated, so its values point at freed entries afterwards; DestroyNamedMap
      // deletes the map right after this call.
      DBAPIDisposeEx(e);
      e = next;
    }
  }
}

// Adds a named map to the drawing (and to its maps table). False when memory ran out; the
// map is then not taken.
bool AddNamed(DrawingStruct* d, const char* name, CZrwMap* map, MapRole role) {
  // Three allocations can fail in turn: the record, its copied name and its maps-table entry. Each
  // failure frees what was made before it and leaves the map to the caller, who deletes it.
  auto* n = static_cast<NamedMap*>(DBAPINewEx(sizeof(NamedMap)));
  if (!n) return false;
  n->name = CopyNarrow(name);
  if (!n->name) {
    DBAPIDisposeEx(n);
    return false;
  }
  n->map = map;
  n->role = uint8_t(role);
  if (!MapsTableAdd(d, n)) {
    DBAPIDisposeEx(n->name);
    DBAPIDisposeEx(n);
    return false;
  }
  // Pushed at the head, so the list runs from newest to oldest.
  n->next = d->maps->named;
  d->maps->named = n;
  return true;
}

// Unlinks a named map (and its maps-table entry) without touching the map.
void RemoveNamed(DrawingStruct* d, NamedMap* victim) {
  // Walks the links by address, so the head and inner nodes unlink the same way. A victim that is
  // not in the list is left untouched.
  for (NamedMap** link = &d->maps->named; *link; link = &(*link)->next) {
    if (*link == victim) {
      *link = victim->next;
      MapsTableRemove(d, victim);
      DBAPIDisposeEx(victim->name);
      DBAPIDisposeEx(victim);
      return;
    }
  }
}

// Sequence maps hold plain numbers, so only the chain roles walk and free entries. The current
// graphic or vertex slot is cleared when it names this map, so DrawingGraphicMap and
// DrawingVertexMap never return a deleted map.
void DestroyNamedMap(DrawingStruct* d, NamedMap* n) {
  CZrwMap* map = n->map;
  if (map) {
    if (n->role != uint8_t(MapRole::Sequence)) ReleaseChains(d, map, MapRole(n->role));
    if (d->maps->graphic_map == map) d->maps->graphic_map = nullptr;
    if (d->maps->vertex_map == map) d->maps->vertex_map = nullptr;
    DeleteMap(map);
  }
  RemoveNamed(d, n);
}

// The role a chain map takes from its name.
MapRole RoleOf(const char* name) {
  // Only the exact vertex map name yields VertexChains. Every other name gets GraphicChains,
  // including a custom name passed to VertexMapInit.
  return std::strcmp(name, kVertexMapName) == 0 ? MapRole::VertexChains : MapRole::GraphicChains;
}

// An existing map of that name is returned unchanged. Otherwise a map with 1117 buckets and second
// argument 1 is registered. It becomes current only under the two default names, so a map made
// under another name is reachable by name but is not used for identifiers.
CZrwMap* InitChainMap(DrawingStruct* d, const char* name) {
  if (!d->maps) return nullptr;
  if (NamedMap* live = FindNamed(d->maps, name)) {
    DB_TRACE("map \"%s\" already exists: kept", name);
    return live->map;
  }
  CZrwMap* map = NewMap(kChainMapSize, 1, 0);
  if (!map) return nullptr;
  MapRole role = RoleOf(name);
  if (!AddNamed(d, name, map, role)) {
    DeleteMap(map);
    DBAPISetResult(1);
    return nullptr;
  }
  if (std::strcmp(name, kGraphicMapName) == 0) d->maps->graphic_map = map;
  else if (role == MapRole::VertexChains) d->maps->vertex_map = map;
  return map;
}

CZrwMap* UpdateChainMap(DrawingStruct* d, const char* name, CZrwMap* map) {
  if (!d->maps) return nullptr;
  // A reference to the current-map slot: the vertex slot for the vertex name and the graphic slot
  // for any other name.
  CZrwMap*& current = std::strcmp(name, kVertexMapName) == 0 ? d->maps->vertex_map
                                                             : d->maps->graphic_map;
  // The previous map is returned, not deleted. The named record then points at the new map, so
  // disposing the drawing no longer reaches the old one. Passing null when no record exists
  // registers nothing but still clears the slot.
  CZrwMap* previous = current;
  NamedMap* n = FindNamed(d->maps, name);
  if (n) {
    n->map = map;
    MapsTableUpdate(d, n);
  } else if (map && !AddNamed(d, name, map, RoleOf(name))) {
    DBAPISetResult(1);
    return nullptr;
  }
  current = map;
  return previous;
}

void DisposeChainMap(DrawingStruct* d, const char* name) {
  if (!d->maps) return;
  if (NamedMap* n = FindNamed(d->maps, name)) DestroyNamedMap(d, n);
}

// With take 0 the counter is only reported: free keys are not consumed and nothing is marked
// modified. Otherwise free keys come first. Each popped key is deleted whether it is used or not,
// and it is used only when it is below the counter (any key while the counter is 0) and absent
// from the map. Example: counter 5, free keys 7 then 3: 7 is dropped and 3 is returned, and the
// counter stays 5.
uint32_t NextId(DrawingStruct* d, CZrwMap* map, uint32_t& counter, int take) {
  if (take && map) {
    // A free identifier first: one that really left the map and is below the counter.
    for (uint32_t k; (k = map->GetFirstFreeKey()) != 0;) {
      map->DeleteFreeKey(k);
      void* holder = nullptr;
      if ((counter == 0 || k < counter) && !map->Lookup(k, holder)) {
        d->state_flags |= DB_DWG_MODIFIED;
        d->last_id_time = platform::StampTick();
        return k;
      }
    }
  }
  // A counter of 0 marks exhaustion: no fresh identifier remains, so 0 is returned, which is never
  // a valid identifier.
  if (counter == 0) {
    DB_TRACE("identifiers of the drawing are exhausted");
    return 0;
  }
  if (!take) return counter;
  uint32_t id = counter;
  // Taking 0xFFFFFFFF moves the counter to 0, the exhausted mark, instead of wrapping to a value
  // already issued.
  counter = id == 0xFFFFFFFFu ? 0 : id + 1;
  d->state_flags |= DB_DWG_MODIFIED;
  d->last_id_time = platform::StampTick();
  return id;
}

// Never lowers the counter and never revives an exhausted one. Example: with counter 10, id 12
// gives 13, id 4 leaves 10, and id 0xFFFFFFFF gives 0.
void Raise(uint32_t& counter, uint32_t id) {
  if (id == 0 || counter == 0) return;
  if (id >= counter) counter = id == 0xFFFFFFFFu ? 0 : id + 1;
}

// Empties the free-key list, so later NextId calls hand out only counter values.
void DropFreeKeys(CZrwMap* map) {
  if (!map) return;
  for (uint32_t k; (k = map->GetFirstFreeKey()) != 0;) map->DeleteFreeKey(k);
}

}  // namespace

// Null-safe accessors. A null result also covers a current map that was disposed or replaced by
// null.
CZrwMap* DrawingGraphicMap(DrawingStruct* d) { return d && d->maps ? d->maps->graphic_map : nullptr; }
CZrwMap* DrawingVertexMap(DrawingStruct* d) { return d && d->maps ? d->maps->vertex_map : nullptr; }
void DrawingRaiseNextID(DrawingStruct* d, uint32_t id) { Raise(d->next_graphic_id, id); }
void DrawingRaiseNextVertexID(DrawingStruct* d, uint32_t id) { Raise(d->next_vertex_id, id); }

// Unlike a chain map, the map gets second argument 0 and the Sequence role, so disposal deletes it
// without walking its values. An existing map of that name is returned whatever its role.
CZrwMap* GetOrCreateSequenceMap(DrawingStruct* d, const char* name) {
  if (!d || !d->maps || Empty(name)) return nullptr;
  if (NamedMap* n = FindNamed(d->maps, name)) return n->map;
  CZrwMap* map = NewMap(kChainMapSize, 0, 0);
  if (!map) return nullptr;
  if (!AddNamed(d, name, map, MapRole::Sequence)) {
    DeleteMap(map);
    DBAPISetResult(1);
    return nullptr;
  }
  return map;
}

// Order matters: MapRefs, then the owned map (111 buckets, third argument 1), then the maps table,
// and last the two chain maps, because AddNamed registers every named map in the table. On failure
// the function returns false and leaves what was already made attached to the drawing.
bool CreateDrawingMaps(DrawingStruct* d) {
  d->maps = static_cast<MapRefs*>(DBAPINewEx(sizeof(MapRefs)));
  if (!d->maps) return false;
  d->maps->owned = NewMap(111, 0, 1);
  if (!d->maps->owned) return false;
  if (!CreateMapsTable(d)) return false;
  return InitChainMap(d, kGraphicMapName) && InitChainMap(d, kVertexMapName);
}

void DisposeDrawingMaps(DrawingStruct* d) {
  // Without MapRefs no named or owned map exists, so only the table is released.
  if (!d->maps) {
    DisposeMapsTable(d);
    return;
  }
  // The default chain maps go first. The loop then always destroys the current head, which
  // DestroyNamedMap unlinks, until the list is empty. All this must come before DisposeMapsTable,
  // because RemoveNamed removes each record from the table.
  DisposeChainMap(d, kGraphicMapName);
  DisposeChainMap(d, kVertexMapName);
  // Every map left: regulating maps and maps made under other names.
  while (d->maps->named) DestroyNamedMap(d, d->maps->named);
  DisposeMapsTable(d);
  if (d->maps->owned) {
    // RemoveAll(1) empties the owned map before the map itself is destroyed.
    d->maps->owned->RemoveAll(1);
    DeleteMap(d->maps->owned);
  }
  DBAPIDisposeEx(d->maps);
  d->maps = nullptr;
}

}  // namespace drawbase::app

using namespace drawbase;
using namespace drawbase::app;

namespace {
// Validates through LiveDrawing and traces the caller's name on failure.
DrawingStruct* Checked(DrawingStruct* drawing, const char* fn) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) DB_TRACE("%s: not a live drawing", fn);
  return d;
}
}  // namespace

// An empty name falls back to the default graphic map name.
extern "C" DRAWBASE_API CZrwMap* GraphicMapInit(DrawingStruct* drawing, const char* name) {
  DrawingStruct* d = Checked(drawing, "GraphicMapInit");
  if (!d) return nullptr;
  return InitChainMap(d, Empty(name) ? "Graphic_Map" : name);
}

extern "C" DRAWBASE_API CZrwMap* VertexMapInit(DrawingStruct* drawing, const char* name) {
  DrawingStruct* d = Checked(drawing, "VertexMapInit");
  if (!d) return nullptr;
  return InitChainMap(d, Empty(name) ? "Vertex_Map" : name);
}

// Always targets the default graphic map name and returns the map that was current before, or null
// on failure.
extern "C" DRAWBASE_API CZrwMap* GraphicMapUpdate(DrawingStruct* drawing, CZrwMap* map) {
  DrawingStruct* d = Checked(drawing, "GraphicMapUpdate");
  return d ? UpdateChainMap(d, "Graphic_Map", map) : nullptr;
}

extern "C" DRAWBASE_API CZrwMap* VertexMapUpdate(DrawingStruct* drawing, CZrwMap* map) {
  DrawingStruct* d = Checked(drawing, "VertexMapUpdate");
  return d ? UpdateChainMap(d, "Vertex_Map", map) : nullptr;
}

extern "C" DRAWBASE_API void GraphicMapDispose(DrawingStruct* drawing, const char* name) {
  if (DrawingStruct* d = Checked(drawing, "GraphicMapDispose"))
    DisposeChainMap(d, Empty(name) ? "Graphic_Map" : name);
}

extern "C" DRAWBASE_API void VertexMapDispose(DrawingStruct* drawing, const char* name) {
  if (DrawingStruct* d = Checked(drawing, "VertexMapDispose"))
    DisposeChainMap(d, Empty(name) ? "Vertex_Map" : name);
}

// Unlike the other entry points, nothing is traced; a null or empty name gives null.
extern "C" DRAWBASE_API CZrwMap* DrawingGetNamedMap(DrawingStruct* drawing, const char* name) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !d->maps) return nullptr;
  NamedMap* n = FindNamed(d->maps, name);
  return n ? n->map : nullptr;
}

// Created on the first request with the Sequence role and returned as is afterwards.
extern "C" DRAWBASE_API CZrwMap* DrawingGetBlocksRegulatingMap(DrawingStruct* drawing) {
  DrawingStruct* d = Checked(drawing, "DrawingGetBlocksRegulatingMap");
  return d ? GetOrCreateSequenceMap(d, "Blocks_Regulating_Map") : nullptr;
}

extern "C" DRAWBASE_API CZrwMap* DrawingGetPrintSpacesRegulatingMap(DrawingStruct* drawing) {
  DrawingStruct* d = Checked(drawing, "DrawingGetPrintSpacesRegulatingMap");
  return d ? GetOrCreateSequenceMap(d, "PrintSpaces_Regulating_Map") : nullptr;
}

// A result of 0 means an invalid drawing or exhausted identifiers.
extern "C" DRAWBASE_API uint32_t DrawingGetNextID(DrawingStruct* drawing, int take) {
  DrawingStruct* d = Checked(drawing, "DrawingGetNextID");
  return d ? NextId(d, DrawingGraphicMap(d), d->next_graphic_id, take) : 0;
}

extern "C" DRAWBASE_API uint32_t DrawingGetNextVertexID(DrawingStruct* drawing, int take) {
  DrawingStruct* d = Checked(drawing, "DrawingGetNextVertexID");
  return d ? NextId(d, DrawingVertexMap(d), d->next_vertex_id, take) : 0;
}

// Only the vertex map's free keys are dropped.
extern "C" DRAWBASE_API void DrawingMapVertexDeleteFreeIDs(DrawingStruct* drawing) {
  if (DrawingStruct* d = Checked(drawing, "DrawingMapVertexDeleteFreeIDs"))
    DropFreeKeys(DrawingVertexMap(d));
}

extern "C" DRAWBASE_API void DrawingMapDeleteFreeIDs(DrawingStruct* drawing) {
  if (DrawingStruct* d = Checked(drawing, "DrawingMapDeleteFreeIDs")) {
    DropFreeKeys(DrawingGraphicMap(d));
    DropFreeKeys(DrawingVertexMap(d));
  }
}

extern "C" DRAWBASE_API void DrawingDeleteFreeID(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = Checked(drawing, "DrawingDeleteFreeID");
  // 0 is skipped, since GetFirstFreeKey reports 0 for no free key.
  if (d && id && DrawingGraphicMap(d)) DrawingGraphicMap(d)->DeleteFreeKey(id);
}

extern "C" DRAWBASE_API void DrawingDeleteFreeVertexID(DrawingStruct* drawing, uint32_t id) {
  DrawingStruct* d = Checked(drawing, "DrawingDeleteFreeVertexID");
  if (d && id && DrawingVertexMap(d)) DrawingVertexMap(d)->DeleteFreeKey(id);
}
