// Calls into the subsystems that plug into the graphic module, through their seams
// (foundation/peers.h): while a subsystem is not part of the library its slot is empty and the
// neutral answer is given (no method, layer shown, no block, no kind update).
#include "graphics/peers.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"

#include <drawbase/app.h>
#include <drawbase/matrix.h>

#include <unordered_set>
#include <vector>

namespace drawbase::graphics {

namespace {

using seam::BlockQueries;
using seam::KindUpdates;
using seam::LayerQueries;
using seam::PenQueries;
using seam::RegenDispatch;

// Null when the block slot is empty or the insert has no block.
GraphicStruct* BlockOf(GraphicStruct* insert) {
  return seam::Ask<&BlockQueries::block_of_insert>(static_cast<GraphicStruct*>(nullptr), insert);
}

// The application of a record that may be an application, a drawing or a graphic.
HAPP AppOf(void* owner) {
  if (owner) {
    // The first byte of the record names its kind, so owner must point at a record that starts
    // with such a mark. A null owner, an unknown mark, or a graphic outside any drawing falls back
    // to the current application.
    auto mark = static_cast<const unsigned char*>(owner)[0];
    if (mark == DB_MARK_APP) return static_cast<HAPP>(owner);
    if (mark == DB_MARK_DRAWING) return AppOfDrawing(static_cast<DrawingStruct*>(owner));
    if (mark == DB_MARK_GRAPHIC) {
      if (DrawingStruct* d = DrawingOf(static_cast<GraphicStruct*>(owner))) return AppOfDrawing(d);
    }
  }
  return AppGetCurrentApp();
}

}  // namespace

// Does nothing for a graphic without a method. app goes through AppOf, so null means the current
// application.
void RegenOnNew(void* app, GraphicStruct* g) {
  if (g->regen_method) seam::Tell<&RegenDispatch::on_new_graphic>(AppOf(app), g->regen_method, g);
}

void RegenOnDispose(GraphicStruct* g) {
  if (g->regen_method) seam::Tell<&RegenDispatch::on_dispose_graphic>(AppOf(g), g->regen_method, g);
}

// The copy's method is told, but the application is looked up from the source.
void RegenOnCopy(GraphicStruct* copy, GraphicStruct* source) {
  if (copy->regen_method)
    seam::Tell<&RegenDispatch::on_copy_graphic>(AppOf(source), copy->regen_method, copy, source);
}

int32_t RegenRequest(GraphicStruct* g, uint32_t request, void* data) {
  if (!g->regen_method) return -1;
  return seam::Ask<&RegenDispatch::request>(int32_t(-1), AppOf(g), g->regen_method, g, request, data);
}

// Filled is checked first because Tell gives no sign of whether a slot ran.
bool RegenThroughMethod(GraphicStruct* g) {
  if (!seam::Filled<&RegenDispatch::regen>()) return false;
  seam::Tell<&RegenDispatch::regen>(AppOf(g), g);
  return true;
}

void RegenLockMoved(GraphicStruct* subtree) { seam::Tell<&RegenDispatch::lock_moved>(subtree); }

void RegenLockDisposed(GraphicStruct* g) {
  // Only a graphic with a positive lock count is reported.
  if (g->regen_lock > 0) seam::Tell<&RegenDispatch::lock_disposed>(g);
}

void UpdateByType(GraphicStruct* g) {
  switch (g->type) {
    case DB_GRF_TYPE_ARC:
      // Arcs are told with a second argument of 1.
      seam::Tell<&KindUpdates::arc>(g, 1);
      break;
    case DB_GRF_TYPE_TEXT:
      seam::Tell<&KindUpdates::text>(g);
      break;
    case DB_GRF_TYPE_VIEWPORT:
      seam::Tell<&KindUpdates::viewport_graphic>(g);
      break;
    case DB_GRF_TYPE_BLOCK:
      seam::Tell<&BlockQueries::update_block>(g);
      break;
    case DB_GRF_TYPE_OLE:
      seam::Tell<&KindUpdates::ole>(g);
      break;
    case DB_GRF_TYPE_INSERT:
      // The slot is checked first so that no block lookup is made when nothing could update it.
      if (seam::Filled<&BlockQueries::update_block>()) {
        if (GraphicStruct* block = BlockOf(g)) seam::Tell<&BlockQueries::update_block>(block);
      }
      break;
    default:
      break;
  }
}

bool InsertExtents(GraphicStruct* insert, double* box) {
  return seam::Ask<&BlockQueries::insert_extents>(0, insert, box) != 0;
}

bool PenIsFlexi(GraphicStruct* g) { return seam::Ask<&PenQueries::is_flexible>(0, g) != 0; }

bool LayerHidden(GraphicStruct* g, bool read_only) {
  if (read_only) return seam::Ask<&LayerQueries::hidden_or_read_only>(0, g) != 0;
  return seam::Ask<&LayerQueries::hidden>(0, g) != 0;
}

bool LayerInViewport(GraphicStruct* g, ViewportStruct* viewport) {
  // A layer number of zero or below counts as shown without asking. The 1 passed to Ask keeps
  // "shown" as the answer when the layer slot is empty.
  if (g->layer <= 0) return true;
  return seam::Ask<&LayerQueries::visible_in_viewport>(1, static_cast<uint32_t>(g->layer), viewport) != 0;
}

// MatrixDispose gets the address of this local copy, so the caller's pointer still holds the old
// address; callers clear it themselves, as SetMatrix does.
void ReleaseMatrix(MatrixStruct* m) { MatrixDispose(&m); }

// Walks up from parent, parent itself included, to the nearest block graphic; with none, no cycle
// can form. From the insert's block it then walks every graphic of each block reached, queuing the
// block of each nested insert. Example: parent lies in block A and the insert shows block B, which
// holds an insert of A, so A is reached and the result is true.
bool InsertWouldContainItself(GraphicStruct* parent, GraphicStruct* insert) {
  if (!seam::Filled<&BlockQueries::block_of_insert>()) return false;
  GraphicStruct* target = nullptr;  // the nearest block graphic at or above the parent
  for (GraphicStruct* p = parent; p; p = ParentGraphic(p)) {
    if (p->type == DB_GRF_TYPE_BLOCK) {
      target = p;
      break;
    }
  }
  if (!target) return false;
  // The block of the insert, and every block reached through the inserts nested in it.
  std::unordered_set<GraphicStruct*> seen;
  std::vector<GraphicStruct*> blocks;
  if (GraphicStruct* b = BlockOf(insert)) blocks.push_back(b);
  while (!blocks.empty()) {
    GraphicStruct* block = blocks.back();
    blocks.pop_back();
    if (block == target) return true;
    // seen keeps a block reached through several inserts, or through blocks that insert each
    // other, from being walked twice, which also ends the loop.
    if (!IsGraphic(block) || !seen.insert(block).second) continue;
    std::vector<GraphicStruct*> stack{block};
    while (!stack.empty()) {
      GraphicStruct* g = stack.back();
      stack.pop_back();
      // A graphic's children form a ring through next that leads back to first_child.
      GraphicStruct* first = g->first_child;
      if (!first) continue;
      GraphicStruct* c = first;
      do {
        if (c->type == DB_GRF_TYPE_INSERT) {
          if (GraphicStruct* b = BlockOf(c)) blocks.push_back(b);
        }
        stack.push_back(c);
        c = c->next;
      } while (c != first);
    }
  }
  return false;
}

}  // namespace drawbase::graphics
