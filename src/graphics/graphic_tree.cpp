// The graphic tree: the child ring, insertion and removal with their counts, dirtiness, maps
// and notifications, owners, and the upward walks.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"

#include <drawbase/foundation.h>

#include "platform/boundary.h"
#include "platform/clock.h"
#include "platform/trace.h"

#include <new>
#include <vector>

using drawbase::platform::Guarded;
using drawbase::platform::GuardedRun;

namespace drawbase::graphics {

// Sets the extents-dirty flag. A graphic whose extents are detached, as after Unlink or on a new
// graphic, stays detached; any other state becomes a request to recompute.
void SetExtentsDirty(GraphicStruct* g) {
  g->flags |= DB_GRF_EXTENTS_DIRTY;
  if (g->extents_state != DB_EXTENTS_DETACHED) g->extents_state = DB_EXTENTS_RECOMPUTE;
}

// Marks `from` and its ancestors, stopping at the first one already marked. A second call on the
// same chain therefore ends at once.
void MarkExtentsDirtyUpwards(GraphicStruct* from) {
  for (GraphicStruct* g = from; g; g = ParentGraphic(g)) {
    if (Has(g, DB_GRF_EXTENTS_DIRTY)) break;
    SetExtentsDirty(g);
  }
}

// A null owner is ignored. Otherwise the owner is marked dirty and its extents, with those of its
// clean ancestors, are marked for recomputation.
void TouchVertexOwner(GraphicStruct* owner) {
  if (!owner) return;
  owner->flags |= DB_GRF_DIRTY;
  MarkExtentsDirtyUpwards(owner);
}

// True when `ancestor` is `g` itself or any graphic above it. A graphic that names itself as
// parent ends the walk, so the loop cannot spin on that link.
bool IsSelfOrAncestor(const GraphicStruct* ancestor, const GraphicStruct* g) {
  for (const GraphicStruct* p = g; p; p = ParentGraphic(p)) {
    if (p == ancestor) return true;
    if (p->parent == p) break;
  }
  return false;
}

// Climbs parent links until a graphic flagged as root. A root's parent link holds its owner, not a
// graphic. Null comes back when the chain ends without a root, when a graphic is its own parent,
// or when the root's owner is not a drawing.
DrawingStruct* DrawingOf(const GraphicStruct* g) {
  while (g) {
    void* up = g->parent;
    if (Has(g, DB_GRF_ROOT)) {
      // Only an owner whose record mark says "drawing" is a drawing; other owners (tables,
      // blocks) are not.
      return up && static_cast<const unsigned char*>(up)[0] == DB_MARK_DRAWING
                 ? static_cast<DrawingStruct*>(up)
                 : nullptr;
    }
    if (!up) return nullptr;
    if (up == g) {
      DB_TRACE("Graphic shouldn't be parent of himself");
      return nullptr;
    }
    g = static_cast<const GraphicStruct*>(up);
  }
  return nullptr;
}

namespace {

// A child counts only while it is linked in the ring. Unlink clears `next`, so a graphic whose
// parent link still points here but is no longer linked is refused.
bool IsChildOf(const GraphicStruct* parent, const GraphicStruct* child) {
  return IsGraphic(child) && !Has(child, DB_GRF_ROOT) && child->parent == parent &&
         child->next != nullptr;
}

// The children form a circular doubly linked ring, and the first child's `prev` is the last one. A
// null `after` puts the child in front and makes it first; with ring A,B and `after` = B the ring
// becomes A,B,child. The parent link is set by the caller.
void LinkChild(GraphicStruct* parent, GraphicStruct* after, GraphicStruct* child) {
  GraphicStruct* first = parent->first_child;
  if (!first) {
    child->next = child->prev = child;
    parent->first_child = child;
  } else if (after) {
    child->prev = after;
    child->next = after->next;
    after->next->prev = child;
    after->next = child;
  } else {
    child->next = first;
    child->prev = first->prev;
    first->prev->next = child;
    first->prev = child;
    parent->first_child = child;
  }
}

// Takes the detached mark off a subtree that joins a drawing's database.
void ClearDetached(GraphicStruct* g) {
  ForSubtree(g, [](GraphicStruct* x) { x->flags &= ~DB_GRF_DETACHED; });
}

}  // namespace

// Only normal children are counted. Selected and unlimited counts are kept for root containers
// only. Callers pair -1 before a flag change with +1 after it, so the counts stay balanced.
void CountIn(GraphicStruct* parent, const GraphicStruct* child, int delta) {
  if (!IsNormal(child)) return;
  parent->normal_child_count += delta;
  if (IsRootContainer(parent)) {
    if (Has(child, DB_GRF_SELECTED)) SelectedCount(parent) += delta;
    if (Has(child, DB_GRF_UNLIMITED)) UnlimitedCount(parent) += delta;
  }
}

// With `announce` false the drawing is not looked up, so no modified mark is set and no
// notification goes out. Wrappers are still told.
void Unlink(GraphicStruct* parent, GraphicStruct* child, bool announce) {
  DrawingStruct* drawing = announce ? DrawingOf(parent) : nullptr;
  // A child whose `next` is itself is the only one, and the ring becomes empty.
  if (child->next == child) {
    parent->first_child = nullptr;
  } else {
    child->prev->next = child->next;
    child->next->prev = child->prev;
    if (parent->first_child == child) parent->first_child = child->next;
  }
  // With these links cleared, IsChildOf and PositionChild no longer take the graphic for a child.
  child->next = child->prev = nullptr;
  child->parent = nullptr;
  child->extents_state = DB_EXTENTS_DETACHED;
  // Only a normal child adds to its ancestors' extents and counts. The marking climbs until it has
  // marked the first unlimited ancestor and goes no higher.
  if (IsNormal(child)) {
    for (GraphicStruct* g = parent; g; g = ParentGraphic(g)) {
      SetExtentsDirty(g);
      if (Has(g, DB_GRF_UNLIMITED)) break;
    }
    CountIn(parent, child, -1);
  }
  TellWrapper(child->wrapper, DB_WRAPPER_PARENT_CHANGED);
  TellWrapper(parent->wrapper, DB_WRAPPER_PARENT_CHANGED);
  if (!announce) return;
  // A detached parent or a cosmetic child leaves the drawing unmodified. A cosmetic child is also
  // removed without a notification.
  if (drawing && !Has(parent, DB_GRF_DETACHED) && !Has(child, DB_GRF_COSMETIC))
    MarkDrawingModified(drawing, false);
  if (drawing && !Has(child, DB_GRF_COSMETIC))
    NotifyTreeChange(drawing, kNfeGraphicRemove, parent, child);
}

GraphicStruct* Insert(GraphicStruct* parent, GraphicStruct* after, GraphicStruct* child) {
  // The identifiers the subtree takes and the modified mark share one reading of the clock.
  platform::StampScope stamp;
  if (!IsLive(parent) || !IsLive(child)) {
    DB_TRACE("GraphicInsert: null or disposed graphic");
    return nullptr;
  }
  // The child must be free. A root attached to an owner has a parent link and is refused as well.
  if (child->parent != nullptr || child->next != nullptr) {
    DB_TRACE("GraphicInsert: the graphic already has an owner");
    return nullptr;
  }
  if (after && !IsChildOf(parent, after)) {
    DB_TRACE("GraphicInsert: the graphic to insert after is not a child of the parent");
    return nullptr;
  }
  // A graphic may not become its own ancestor: the upward walks would never end.
  if (IsSelfOrAncestor(child, parent)) {
    DB_TRACE("GraphicInsert: inserting a graphic into itself or its own descendant");
    return nullptr;
  }
  if (child->type == DB_GRF_TYPE_INSERT && InsertWouldContainItself(parent, child)) {
    DB_TRACE("GraphicInsert: a block may not contain an insert of itself");
    return nullptr;
  }

  // The child takes the parent's paper-space bit and drops its own.
  child->flags = (child->flags & ~DB_GRF_PAPER_SPACE) | (parent->flags & DB_GRF_PAPER_SPACE);
  // Nothing is marked when the parent is already dirty or the child is unlimited. A container or
  // block marks only itself; any other parent marks itself and its clean ancestors.
  if (!Has(parent, DB_GRF_DIRTY | DB_GRF_EXTENTS_DIRTY) && !Has(child, DB_GRF_UNLIMITED)) {
    if (parent->type == DB_GRF_TYPE_CONTAINER || parent->type == DB_GRF_TYPE_BLOCK)
      SetExtentsDirty(parent);
    else
      MarkExtentsDirtyUpwards(parent);
  }
  // The root flag is cleared before the parent link is set. DrawingOf then climbs through the new
  // parent instead of reading it as an owner.
  child->flags &= ~DB_GRF_ROOT;
  LinkChild(parent, after, child);
  child->parent = parent;
  TellWrapper(child->wrapper, DB_WRAPPER_PARENT_CHANGED);

  DrawingStruct* drawing = DrawingOf(parent);
  // Identifiers are given only when the child has none. GraphicSetTreeIDs fills in the normal
  // graphics of the subtree that lack one. A parent with an identifier but no drawing leaves the
  // child's detached flag as it was.
  if (parent->id && drawing) {
    // The subtree joins the drawing's database: it gets identifiers and is no longer detached.
    if (!child->id) GraphicSetTreeIDs(child, drawing);
    ClearDetached(child);
    if (parent->type == DB_GRF_TYPE_CONTAINER) child->extents_state = DB_EXTENTS_RECOMPUTE;
    MarkDrawingModified(drawing, Has(child, DB_GRF_COSMETIC) || Has(parent, DB_GRF_COSMETIC));
  } else if (!parent->id) {
    child->flags |= DB_GRF_DETACHED;
  }
  // Counting happens after linking, so CountIn sees the child in the ring; a child that is not
  // normal is skipped there.
  CountIn(parent, child, +1);
  // Maps and the add notification follow whenever the parent lies in a drawing, whether or not the
  // parent has an identifier.
  if (drawing) {
    EnterMaps(drawing, child);
    if (!Has(child, DB_GRF_COSMETIC)) NotifyTreeChange(drawing, kNfeGraphicAdd, parent, child);
  }
  return child;
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

namespace {

// Shared body of the four iteration functions. The position word holds the next child to
// look at; it must still be a child of `parent`, else the iteration ends.
GraphicStruct* StepChildren(GraphicStruct* parent, DB_UINT_PTR* pos, GraphicStruct* start,
                            uint32_t mask, bool forward) {
  ChildMask m(mask);
  return StepRing(parent->first_child, pos, start, forward,
                  [&](const GraphicStruct* c) { return m.Admits(c); });
}

// A position is stale when its child was disposed, became a root, or was unlinked or moved since
// the last step. The word is then reset to 0 and the iteration ends.
GraphicStruct* PositionChild(GraphicStruct* parent, DB_UINT_PTR* pos) {
  auto* c = reinterpret_cast<GraphicStruct*>(*pos);
  if (!c) return nullptr;
  if (!IsLive(c) || Has(c, DB_GRF_ROOT) || c->parent != parent || !c->next) {
    DB_TRACE("child iteration: stale position");
    *pos = 0;
    return nullptr;
  }
  return c;
}

// The walks keep their own stack of child cursors, one per level, so a deeply nested tree
// cannot exhaust the thread's stack.
struct WalkLevel {
  // The graphic whose children this level walks.
  GraphicStruct* parent;
  // The position word handed to GraphicFirst and GraphicNext.
  DB_UINT_PTR pos;
  // False until the first step, which must go through GraphicFirst.
  bool started;
};

// The next child of the deepest level under `mask`, or null when that level is done.
GraphicStruct* NextChild(WalkLevel& level, uint32_t mask) {
  GraphicStruct* c = level.started ? GraphicNext(level.parent, &level.pos, 0, mask)
                                   : GraphicFirst(level.parent, &level.pos, 0, mask);
  level.started = true;
  return c;
}

// The walk is depth first in preorder, because a visited child's level is pushed before its next
// sibling is fetched. A child is entered only when it has normal children. A callback answer of 0
// ends the walk at once with 0.
int ForEachChild(GraphicStruct* parent, bool recurse, uint32_t mask, DbGraphicCallback callback,
                 void* data) {
  // The children of `parent` under `mask`; below them, the normal children.
  std::vector<WalkLevel> levels{{parent, 0, false}};
  while (!levels.empty()) {
    GraphicStruct* c = NextChild(levels.back(), levels.size() == 1 ? mask : kNormalChildren);
    if (!c) {
      levels.pop_back();
      continue;
    }
    if (callback(c, data) == 0) return 0;
    if (recurse && c->normal_child_count) levels.push_back({c, 0, false});
  }
  return 1;
}

// Visits g, then (with recurse) its matching descendants depth first; the visit count, or -1
// when the callback stopped the walk.
int64_t WalkTree(GraphicStruct* g, DbGraphicCallback callback, bool recurse, uint32_t mask, void* data) {
  // Unlike ForEachChild, the mask applies at every level, and each matched child is entered
  // whatever its counts. Example: `g` with two matching children, each with one matching
  // grandchild, gives 1 + 2 + 2 = 5.
  if (callback(g, data) == 0) return -1;
  int64_t visited = 1;
  if (!recurse) return visited;
  std::vector<WalkLevel> levels{{g, 0, false}};
  while (!levels.empty()) {
    GraphicStruct* c = NextChild(levels.back(), mask);
    if (!c) {
      levels.pop_back();
      continue;
    }
    if (callback(c, data) == 0) return -1;
    ++visited;
    levels.push_back({c, 0, false});
  }
  return visited;
}

// The normal graphics below `g`, counted until `limit` (0: no limit) is reached.
uint32_t CountSubtree(GraphicStruct* g, uint32_t limit) {
  uint32_t counted = 0;
  std::vector<WalkLevel> levels{{g, 0, false}};
  while (!levels.empty() && !(limit && counted >= limit)) {
    GraphicStruct* c = NextChild(levels.back(), kNormalChildren);
    if (!c) {
      levels.pop_back();
      continue;
    }
    ++counted;
    levels.push_back({c, 0, false});
  }
  return counted;
}

}  // namespace

extern "C" {

DRAWBASE_API HGRAPHIC GraphicInsert(HGRAPHIC parent, HGRAPHIC after, HGRAPHIC child) {
  return Guarded<HGRAPHIC>(nullptr, [&]() -> HGRAPHIC {
    HGRAPHIC done = Insert(parent, after, child);
    // The regen lock is told only when the insertion succeeded.
    if (done) RegenLockMoved(done);
    return done;
  });
}

DRAWBASE_API HGRAPHIC GraphicAdd(HGRAPHIC parent, HGRAPHIC child) {
  if (!IsLive(parent)) return nullptr;
  // The ring's last child is the first one's `prev`, so the child is appended. In an empty ring
  // `after` is null and the child becomes first.
  GraphicStruct* last = parent->first_child ? parent->first_child->prev : nullptr;
  return GraphicInsert(parent, last, child);
}

DRAWBASE_API HGRAPHIC GraphicSetFirstChild(HGRAPHIC parent, HGRAPHIC child) {
  if (!IsLive(parent) || !IsLive(child)) return nullptr;
  if (parent->first_child == child) return child;
  // A child already in this ring is taken out, with announcement, and inserted again at the front.
  // A child of another parent is left alone, and Insert refuses it.
  if (IsChildOf(parent, child)) Unlink(parent, child, true);
  return GraphicInsert(parent, nullptr, child);
}

DRAWBASE_API HGRAPHIC GraphicDelete(HGRAPHIC parent, HGRAPHIC child) {
  if (!IsLive(parent) || !IsChildOf(parent, child)) {
    DB_TRACE("GraphicDelete: not a child of the parent");
    return nullptr;
  }
  GuardedRun([&] {
    // The child leaves with announcement and is returned outside any tree.
    Unlink(parent, child, true);
    RegenLockMoved(child);
  });
  return child;
}

DRAWBASE_API int GraphicAttach(HGRAPHIC graphic, void* owner) {
  if (!IsLive(graphic)) return 0;
  // Only a root or a graphic with no parent link and no ring may be attached.
  if (!Has(graphic, DB_GRF_ROOT) && (graphic->parent || graphic->next)) {
    DB_TRACE("GraphicAttach: the graphic is a child of another graphic");
    return 0;
  }
  if (owner == graphic) {
    DB_TRACE("Graphic shouldn't be parent of himself");
    return 0;
  }
  // A non-null owner makes the graphic a detached root; a null owner clears both flags. The
  // owner's kind is not checked here; DrawingOf later tells drawings apart by their record mark.
  if (owner) {
    graphic->flags |= DB_GRF_DETACHED | DB_GRF_ROOT;
  } else {
    graphic->flags &= ~(DB_GRF_DETACHED | DB_GRF_ROOT);
  }
  graphic->parent = owner;
  RegenLockMoved(graphic);
  return 1;
}

DRAWBASE_API int GraphicSetParent(HGRAPHIC graphic, void* parent) {
  if (!IsLive(graphic)) return 0;
  // A graphic in a ring may not change its parent link. Setting the same parent again is allowed.
  if (!Has(graphic, DB_GRF_ROOT) && graphic->next && parent != graphic->parent) {
    DB_TRACE("GraphicSetParent: refused, the graphic is linked in another parent's ring");
    return 0;
  }
  // A root may take any owner. A non-root graphic needs a live graphic parent outside its own
  // subtree.
  if (!Has(graphic, DB_GRF_ROOT) && parent) {
    // A graphic parent must be a graphic and may not close a cycle.
    if (!IsLive(parent) || IsSelfOrAncestor(graphic, static_cast<GraphicStruct*>(parent))) {
      DB_TRACE("GraphicSetParent: refused, the parent is not a graphic or would be a descendant");
      return 0;
    }
  }
  // Only the link changes and no ring is joined. Without `next` the graphic is no child for
  // IsChildOf or the iteration functions.
  graphic->parent = parent;
  TellWrapper(graphic->wrapper, DB_WRAPPER_PARENT_CHANGED);
  RegenLockMoved(graphic);
  return 1;
}

DRAWBASE_API void* GraphicGetParent(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->parent : nullptr;
}

DRAWBASE_API HGRAPHIC GraphicFirst(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(parent, pos)) return nullptr;
  // A root container with no selected children answers at once from its count instead of scanning
  // the ring.
  if (mask == kSelectedChildren && IsRootContainer(parent) && SelectedCount(parent) == 0) {
    *pos = 0;
    return nullptr;
  }
  return StepChildren(parent, pos, parent->first_child, mask, true);
}

DRAWBASE_API HGRAPHIC GraphicNext(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(parent, pos)) return nullptr;
  GraphicStruct* c = PositionChild(parent, pos);
  return c ? StepChildren(parent, pos, c, mask, true) : nullptr;
}

DRAWBASE_API HGRAPHIC GraphicLast(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(parent, pos)) return nullptr;
  // Starts at the ring's last child, `first->prev`, and steps backward.
  GraphicStruct* first = parent->first_child;
  return StepChildren(parent, pos, first ? first->prev : nullptr, mask, false);
}

DRAWBASE_API HGRAPHIC GraphicPrev(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(parent, pos)) return nullptr;
  GraphicStruct* c = PositionChild(parent, pos);
  return c ? StepChildren(parent, pos, c, mask, false) : nullptr;
}

DRAWBASE_API HGRAPHIC GraphicSetupContextForLookBack(HGRAPHIC parent, HGRAPHIC child,
                                                     DB_UINT_PTR* pos) {
  if (!CheckIteration(parent, pos)) return nullptr;
  if (!IsChildOf(parent, child)) {
    *pos = 0;
    return nullptr;
  }
  *pos = child == parent->first_child ? 0 : reinterpret_cast<DB_UINT_PTR>(child->prev);
  return child;
}

DRAWBASE_API int GraphicForEach(HGRAPHIC parent, int recurse, uint32_t mask,
                                DbGraphicCallback callback, void* data) {
  if (!IsGraphic(parent) || !callback) return 0;
  return drawbase::platform::Guarded(
      0, [&] { return ForEachChild(parent, recurse != 0, mask, callback, data); });
}

DRAWBASE_API uint32_t GraphicCount(HGRAPHIC graphic, uint32_t, uint32_t mask) {
  if (!IsGraphic(graphic)) return 0;
  // Normal counts always come from the stored field. Selected and unlimited counts come from
  // stored fields only for root containers; any other mask is counted by iterating.
  if (mask == kNormalChildren) return graphic->normal_child_count;
  if (IsRootContainer(graphic)) {
    if (mask == kSelectedChildren) return SelectedCount(graphic);
    if (mask == kUnlimitedChildren) return UnlimitedCount(graphic);
  }
  uint32_t n = 0;
  DB_UINT_PTR pos = 0;
  for (GraphicStruct* c = GraphicFirst(graphic, &pos, 0, mask); c; c = GraphicNext(graphic, &pos, 0, mask)) ++n;
  return n;
}

DRAWBASE_API uint32_t GraphicCountByTypeAndFlags(HGRAPHIC graphic, int stopAtTwo, int excludedType,
                                                 uint32_t mask) {
  if (!IsGraphic(graphic)) return 0;
  uint32_t n = 0;
  DB_UINT_PTR pos = 0;
  for (GraphicStruct* c = GraphicFirst(graphic, &pos, 0, mask); c; c = GraphicNext(graphic, &pos, 0, mask)) {
    if (c->type == excludedType) continue;
    // With `stopAtTwo` the scan ends at the second match, so the answer is 0, 1 or 2. Children of
    // `excludedType` are never counted.
    if (++n == 2 && stopAtTwo) break;
  }
  return n;
}

DRAWBASE_API uint32_t GraphicPreviewCount(HGRAPHIC graphic, uint32_t limit) {
  if (!IsGraphic(graphic)) return 0;
  uint32_t n = drawbase::platform::Guarded(uint32_t(0), [&] { return CountSubtree(graphic, limit); });
  // The answer never exceeds a nonzero limit.
  return limit && n > limit ? limit : n;
}

DRAWBASE_API int GraphicWalk(HGRAPHIC graphic, DbGraphicCallback callback, int recurse,
                             uint32_t mask, void* data) {
  if (!IsGraphic(graphic) || !callback) return 0;
  int64_t r = drawbase::platform::Guarded(
      int64_t(-1), [&] { return WalkTree(graphic, callback, recurse != 0, mask, data); });
  // A walk stopped by the callback answers 0. A completed walk answers its visit count capped at
  // INT32_MAX, and that count is at least 1.
  if (r < 0) return 0;
  return r > INT32_MAX ? INT32_MAX : static_cast<int>(r);
}

DRAWBASE_API int GraphicGetIsGroup(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return 0;
  // A general graphic with no method and no vertices is also a group when at least one normal
  // child is not regen data. `stopAtTwo` keeps that scan short.
  if (graphic->type == DB_GRF_TYPE_GROUP) return 1;
  if (graphic->type != DB_GRF_TYPE_GENERAL || graphic->regen_method || graphic->vertex_count) return 0;
  return GraphicCountByTypeAndFlags(graphic, 1, DB_GRF_TYPE_REGEN_DATA, kNormalChildren) > 0 ? 1 : 0;
}

DRAWBASE_API HDRAWING GraphicGetDrawing(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? DrawingOf(graphic) : nullptr;
}

DRAWBASE_API HAPP GraphicGetApp(HGRAPHIC graphic) {
  DrawingStruct* d = GraphicGetDrawing(graphic);
  // A graphic that is not in a drawing has no application.
  return d ? AppOfDrawing(d) : nullptr;
}

}  // extern "C"
