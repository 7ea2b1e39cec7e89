// Shared helpers of the graphic module: record checks, flag tests, the upward walks and the
// wrapper calls. Everything here works on records the caller has already checked.
#pragma once

#include <drawbase/extents.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace drawbase::graphics {

// A graphic record: non-null and carrying the graphic mark. Records returned to the pool lose
// the mark, so a handle kept past disposal is refused here instead of being walked. A record
// whose disposal waits for its last notification reference still reads as a graphic.
inline bool IsGraphic(const void* p) {
  return p != nullptr && static_cast<const GraphicStruct*>(p)->mark == DB_MARK_GRAPHIC;
}
// A graphic that may still be changed or linked: not disposed, not waiting for disposal.
inline bool IsLive(const void* p) {
  return IsGraphic(p) &&
         !(static_cast<const GraphicStruct*>(p)->internal_state & DB_GRF_STATE_DISPOSE_PENDING);
}

inline bool Has(const GraphicStruct* g, uint32_t bits) { return (g->flags & bits) != 0; }
inline bool IsNormal(const GraphicStruct* g) { return Has(g, DB_GRF_NORMAL); }

// The parent graphic, or null for a root (whose parent link is its owner) and a free graphic.
inline GraphicStruct* ParentGraphic(const GraphicStruct* g) {
  if (Has(g, DB_GRF_ROOT)) return nullptr;
  return static_cast<GraphicStruct*>(g->parent);
}

// A root container (type 1 with the root flag) keeps counts of its selected and unlimited
// normal children in its first two type words.
inline bool IsRootContainer(const GraphicStruct* g) {
  return g->type == DB_GRF_TYPE_CONTAINER && Has(g, DB_GRF_ROOT);
}
// The container's sector index: 9 x bounds, 9 y bounds (floats), a 16-bit state (1: to be
// reset from the root's extents), kept in type_data[0].
inline constexpr std::size_t kSectorIndexSize = 76;
inline constexpr std::size_t kSectorStateOffset = 72;

inline uint32_t& SelectedCount(GraphicStruct* root) { return root->type_word[0]; }
inline uint32_t& UnlimitedCount(GraphicStruct* root) { return root->type_word[1]; }

// The child masks the module asks by name: the normal children, and the selected and the
// unlimited ones (counted in a root container).
inline constexpr uint32_t kNormalChildren = DB_GRF_NORMAL;
inline constexpr uint32_t kSelectedChildren = DB_GRF_NORMAL | DB_GRF_SELECTED;
inline constexpr uint32_t kUnlimitedChildren = DB_GRF_NORMAL | DB_GRF_UNLIMITED;

// Child masks: without DB_GRF_OFF the mask also asks for DB_GRF_NORMAL; the ignored bits do
// not count; a mask with every other bit set admits every child.
struct ChildMask {
  bool all;
  uint32_t bits;
  explicit ChildMask(uint32_t mask) {
    uint32_t m = mask & ~DB_GRF_MASK_IGNORED;
    all = m == (DB_GRF_MASK_ALL & ~DB_GRF_MASK_IGNORED);
    bits = (mask & DB_GRF_OFF) ? m : (m | DB_GRF_NORMAL);
  }
  bool Admits(const GraphicStruct* g) const { return all || (g->flags & bits) == bits; }
};

// The subtree walks below follow the child rings and parent links instead of recursing, so a
// deeply nested tree cannot exhaust the stack. Their callbacks must not change the tree.

// The child after `node` in the walk of `top`'s subtree once `node`'s own subtree is done:
// its next sibling, else the next sibling of the nearest ancestor below `top` that has one;
// null at the end of the walk.
inline GraphicStruct* NextAfterSubtree(GraphicStruct* top, GraphicStruct* node) {
  for (;;) {
    auto* parent = static_cast<GraphicStruct*>(node->parent);
    if (node->next != parent->first_child) return node->next;
    if (parent == top) return nullptr;
    node = parent;
  }
}

// Calls `f` for `g` and for every descendant that `admit` takes, each graphic before its
// children in child order; a child that `admit` refuses is skipped with its subtree.
template <typename Admit, typename F>
void ForSubtreeIf(GraphicStruct* g, Admit&& admit, F&& f) {
  f(g);
  GraphicStruct* node = g->first_child;
  while (node) {
    bool in = admit(node);
    if (in) f(node);
    node = in && node->first_child ? node->first_child : NextAfterSubtree(g, node);
  }
}

// Calls `f` for `g` and every descendant, each graphic before its children in child order.
template <typename F>
void ForSubtree(GraphicStruct* g, F&& f) {
  ForSubtreeIf(g, [](const GraphicStruct*) { return true; }, f);
}

// Calls `f` for every descendant of `g` and then for `g`, each graphic after its children.
template <typename F>
void ForSubtreeChildrenFirst(GraphicStruct* g, F&& f) {
  GraphicStruct* node = g;
  while (node->first_child) node = node->first_child;
  for (;;) {
    f(node);
    if (node == g) return;
    auto* parent = static_cast<GraphicStruct*>(node->parent);
    if (node->next != parent->first_child) {
      node = node->next;
      while (node->first_child) node = node->first_child;
    } else {
      node = parent;
    }
  }
}

// Calls `f` for each vertex of `g` in ring order.
template <typename F>
void ForVertices(const GraphicStruct* g, F&& f) {
  VertexStruct* first = g->first_vertex;
  if (!first) return;
  VertexStruct* v = first;
  do {
    f(v);
    v = v->next;
  } while (v != first);
}

// One step of a ring iteration (children or vertices) from `start`: the first element that
// `admits` accepts, walking forward to the ring's end or backward to `first`. The position
// word gets the element to look at next (0 at the end).
template <typename T, typename Admits>
T* StepRing(T* first, DB_UINT_PTR* pos, T* start, bool forward, Admits&& admits) {
  for (T* x = start; x;) {
    if (admits(x)) {
      T* after = forward ? (x->next == first ? nullptr : x->next) : (x == first ? nullptr : x->prev);
      *pos = reinterpret_cast<DB_UINT_PTR>(after);
      return x;
    }
    if (forward) {
      x = x->next;
      if (x == first) break;
    } else {
      if (x == first) break;
      x = x->prev;
    }
  }
  *pos = 0;
  return nullptr;
}

// The common check of the iteration functions: a position word is required, and a record that
// is not a graphic ends the iteration (position 0).
inline bool CheckIteration(const GraphicStruct* g, DB_UINT_PTR* pos) {
  if (!pos) return false;
  if (!IsGraphic(g)) {
    *pos = 0;
    return false;
  }
  return true;
}

// Vertex masks are 16 bits; every flag bit of the mask must be set in the vertex, and the
// mask 0xFFFF (-1) admits every vertex.
inline bool VertexAdmits(const VertexStruct* v, uint32_t mask) {
  uint16_t m = static_cast<uint16_t>(mask);
  return m == 0xFFFF || (v->flags & m) == m;
}

void TellWrapper(DbWrapper* wrapper, int32_t code, intptr_t data = 0);
void ReleaseWrapper(DbWrapper*& wrapper);

// Sets the extents-dirty bit (and the recompute state unless the record is detached).
void SetExtentsDirty(GraphicStruct* g);
// Marks `from` and its ancestors extents-dirty up to the first one that already is; a root
// ends the walk.
void MarkExtentsDirtyUpwards(GraphicStruct* from);
// Marks the graphic of an owned vertex dirty and its ancestors extents-dirty.
void TouchVertexOwner(GraphicStruct* owner);
// A normal child entering (+1) or leaving (-1) the counts of its parent: the normal children,
// and under a root container the selected and unlimited ones. Other children are not counted.
void CountIn(GraphicStruct* parent, const GraphicStruct* child, int delta);

// True when `ancestor` is `g` or one of its ancestors.
bool IsSelfOrAncestor(const GraphicStruct* ancestor, const GraphicStruct* g);

// The graphic's drawing, or null (GraphicGetDrawing without the handle check).
DrawingStruct* DrawingOf(const GraphicStruct* g);

// Copies the style references of `from` (layer, pen, brush, text and 3D records, both style
// words, blueprint style) to `to`.
void CopyStyles(GraphicStruct* to, const GraphicStruct* from);

// Unlinks `child` from `parent`'s ring with every count and dirtiness update of GraphicDelete;
// `announce` sends the removal notification and marks the drawing modified.
void Unlink(GraphicStruct* parent, GraphicStruct* child, bool announce);

// Returns the record to the pool, or keeps it while notification or undo references remain.
void ReleaseRecord(GraphicStruct* g);

// Empty extents.
void SetExtentsEmpty(double box[6]);
// True for empty extents: never set, or with a minimum beyond the maximum.
inline bool BoxEmpty(const double* b) { return b[0] == DBL_MAX || b[0] > b[1]; }

}  // namespace drawbase::graphics

namespace drawbase::graphics {

// Counted references held on a graphic by notification parameters and the undo engine.
enum class ReferenceKind { Notify, Undo, Undo2 };
void AddReference(GraphicStruct* g, ReferenceKind kind);
// Drops one reference; a graphic disposed meanwhile goes back to the pool with its last one.
void ReleaseReference(GraphicStruct* g, ReferenceKind kind);

// GraphicInsert without the exception guard.
GraphicStruct* Insert(GraphicStruct* parent, GraphicStruct* after, GraphicStruct* child);

GraphicStruct* NewGraphic(void* app, uint32_t regen_method, int type, const GraphicStruct* templ,
                          bool with_vertices);
// Disposes a live graphic and its subtree (GraphicDispose without the handle).
void DisposeGraphic(GraphicStruct* g);

// The process's shared scratch graphic (null while no application exists). Applications on
// different threads share it: whoever fills or reads it does so inside a ScratchAccess, which
// holds the scratch lock (no library call that could wait on another thread in between).
GraphicStruct* ScratchGraphic();
class ScratchAccess {
 public:
  ScratchAccess();
  GraphicStruct* graphic() const;

 private:
  std::unique_lock<std::mutex> lock_;
};

// Vertex records: a new one from the pool (null on failure), and the release of a record with
// its wrapper, taking it out of the vertex map that holds it.
VertexStruct* NewVertexRecord(double x, double y, double z);
void ReleaseVertexRecord(VertexStruct* v);
// Releases every vertex of a graphic's ring without unlinking them one by one.
void ReleaseVertexRing(GraphicStruct* g);
// Links `v` into `g`'s ring after `after`, or at the end when `after` is null.
void LinkVertex(GraphicStruct* g, VertexStruct* after, VertexStruct* v);

}  // namespace drawbase::graphics
