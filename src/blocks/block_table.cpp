// The block table of a drawing: its entries (name, block graphic), the block graphics' flags
// and reference paths, and the table's life with the drawing. Fills the graphic module's block
// queries, so that an insert finds its block and no insert can contain itself.
#include "blocks/block_records.h"

#include "app/app_state.h"
#include "app/drawing_tables.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "foundation/steps.h"
#include "graphics/root_links.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <cstring>

using drawbase::platform::Guarded;

namespace drawbase::blocks {

namespace {

// The table's full name is the drawing's table_prefix followed by this text, so each drawing names
// its own block table.
constexpr const char* kTableName = "_Blocks_";
// The limit on entry names given to TableNewEx; EntryName sizes its buffer at four bytes per
// character plus a terminator, 260 * 4 + 1 = 1041 bytes.
constexpr LONG kNameLimit = 260;

// Table owners and block parents arrive as untyped pointers; a drawing record is recognised by its
// first byte being DB_MARK_DRAWING.
bool IsDrawingRecord(const void* p) {
  return p && static_cast<const unsigned char*>(p)[0] == DB_MARK_DRAWING;
}

// Disposes a block graphic with its contents and the drawing it references.
void DisposeBlock(GraphicStruct* g) {
  if (!IsBlock(g)) return;
  // The referenced drawing is released while the block graphic that holds it still exists;
  // GraphicDumpAll then removes the graphic and its contents.
  GraphicBlockXRefDispose(g);
  GraphicDumpAll(&g);
}

int StartBlocks(DrawingStruct* d) {
  std::string full = std::string(d->table_prefix) + kTableName;
  HTABLE t = TableNewEx(full.c_str(), kNameLimit, DB_TABLE_NAMED, d, DB_TABLE_DATA_SHARED, DB_TABLE_GEN_WIDE, 1);
  // Returning 0 reports that this drawing step failed, and the slot stays unset.
  if (!t) return 0;
  app::SetDrawingTable(d, DB_DWG_TABLE_BLOCKS, t);
  return 1;
}

// The blocks go with the drawing: every block graphic with its contents and referenced drawing.
void StopBlocks(DrawingStruct* d) {
  HTABLE t = DrawingBlocks(d);
  if (!t) return;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    auto* g = static_cast<GraphicStruct*>(TableEntryGetData(t, id, nullptr));
    // The entry's data is cleared before disposal, so the table never points at a graphic that
    // DisposeBlock has already released, and TableDispose does not meet it again.
    TableEntrySetData(t, id, nullptr, 0);
    DisposeBlock(g);
  }
  TableDispose(&t, 0);
  // With the slot cleared, DrawingBlocks returns null for this drawing from then on.
  app::SetDrawingTable(d, DB_DWG_TABLE_BLOCKS, nullptr);
}

// Registered at static initialisation as a start and stop pair of the drawing's life.
const bool registered = seam::RegisterDrawingStep(seam::DrawingStep::Blocks, {&StartBlocks, &StopBlocks});

// ---- the graphic module's block queries ----------------------------------------------------

int UpdateBlock(GraphicStruct* block) { return BlockUpdate(block); }

int ExtentsOfInsert(GraphicStruct* insert, double* box) { return InsertWorldExtents(insert, box) ? 1 : 0; }

// Fills the graphic module's block queries with this module's functions; ExtentsOfInsert turns the
// bool of InsertWorldExtents into 1 or 0.
const bool filled = seam::Fill<&seam::BlockQueries::block_of_insert>(&InsertGetBlockGraphic) &&
                    seam::Fill<&seam::BlockQueries::update_block>(&UpdateBlock) &&
                    seam::Fill<&seam::BlockQueries::insert_extents>(&ExtentsOfInsert);

}  // namespace

DrawingStruct* TableDrawing(HTABLE blocks) {
  void* owner = blocks ? TableGetOwner(blocks) : nullptr;
  // Null unless the owner is a drawing record that LiveDrawing still accepts.
  return IsDrawingRecord(owner) ? app::LiveDrawing(static_cast<DrawingStruct*>(owner)) : nullptr;
}

HTABLE DrawingBlocks(DrawingStruct* drawing) {
  DrawingStruct* d = app::LiveDrawing(drawing);
  return d ? static_cast<HTABLE>(d->tables[DB_DWG_TABLE_BLOCKS]) : nullptr;
}

uint32_t EntryOf(GraphicStruct* block, HTABLE* table) {
  *table = nullptr;
  // Only a root block graphic whose parent is a drawing is looked up; the search is a linear scan
  // of that drawing's block table.
  if (!IsBlock(block) || !graphics::Has(block, DB_GRF_ROOT) || !IsDrawingRecord(block->parent)) return 0;
  HTABLE t = DrawingBlocks(static_cast<DrawingStruct*>(block->parent));
  if (!t) return 0;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    if (TableEntryGetData(t, id, nullptr) == block) {
      *table = t;
      return id;
    }
  }
  return 0;
}

bool IsInternalName(std::string_view name) {
  // A name is internal when it starts with the byte 0x02 followed by one of the two prefixes;
  // rfind(x, 0) == 0 is a starts-with test. For example, "\x02_$PS$_1" is internal, while
  // "_$PS$_1" is not.
  return name.size() > 1 && name[0] == '\x02' &&
         (name.substr(1).rfind("<ZRM>.", 0) == 0 || name.substr(1).rfind("_$PS$_", 0) == 0);
}

std::string EntryName(HTABLE blocks, uint32_t id) {
  char buffer[kNameLimit * 4 + 1];
  LONG n = TableEntryGetName(blocks, id, buffer, sizeof buffer);
  // A negative result from TableEntryGetName yields an empty name rather than reading the buffer.
  return n < 0 ? std::string() : std::string(buffer);
}

}  // namespace drawbase::blocks

using namespace drawbase;
using namespace drawbase::blocks;

extern "C" DRAWBASE_API HTABLE BlocksFromDrawing(DrawingStruct* drawing) { return DrawingBlocks(drawing); }

extern "C" DRAWBASE_API GraphicStruct* BlockGetGraphic(HTABLE blocks, uint32_t id) {
  if (!blocks || !id || !IsTableEntryExists(blocks, id)) return nullptr;
  auto* g = static_cast<GraphicStruct*>(TableEntryGetData(blocks, id, nullptr));
  return IsBlock(g) ? g : nullptr;
}

extern "C" DRAWBASE_API int BlockSetGraphic(HTABLE blocks, uint32_t id, GraphicStruct* graphic) {
  if (!blocks || !id || !IsTableEntryExists(blocks, id)) return 0;
  if (graphic && !IsBlock(graphic)) {
    DB_TRACE("BlockSetGraphic: not a block graphic");
    return 0;
  }
  // A graphic that already has a parent graphic is refused, so a block graphic roots exactly one
  // tree.
  if (graphic && graphics::ParentGraphic(graphic)) {
    DB_TRACE("BlockSetGraphic: the graphic belongs to another tree");
    return 0;
  }
  if (graphic) {
    if (DrawingStruct* d = TableDrawing(blocks)) {
      // A root of block space: its parent link is the drawing, in model space.
      prGraphicSetFlags(graphic, (prGraphicGetFlags(graphic) | DB_GRF_ROOT) & ~DB_GRF_PAPER_SPACE);
      GraphicSetParent(graphic, d);
      // A failure to record the root is only reported through DBAPISetResult; the entry is still
      // assigned.
      if (!graphics::RememberRoot(d, graphic)) DBAPISetResult(1);
    }
  }
  // A null graphic clears the entry without disposing the graphic it held.
  TableEntrySetData(blocks, id, graphic, 0);
  return 1;
}

extern "C" DRAWBASE_API uint32_t dbBlocksAddBlock(HTABLE blocks, const char* name, GraphicStruct* graphic) {
  if (!blocks || !name || !*name) return 0;
  if (graphic && !IsBlock(graphic)) return 0;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    DWORD cursor = 0;
    // An existing entry of the same name is reused; its old graphic is disposed unless it is the
    // one being set.
    uint32_t id = TableEntryGetIDFirst(blocks, &cursor, name);
    if (id) {
      auto* old = static_cast<GraphicStruct*>(TableEntryGetData(blocks, id, nullptr));
      // The graphic the entry already holds stays as it is.
      if (old && old != graphic) {
        TableEntrySetData(blocks, id, nullptr, 0);
        DisposeBlock(old);
      }
    } else {
      id = TableEntryNew(blocks, name, nullptr, 0, 0);
      if (!id) return 0;
    }
    if (graphic) {
      if (!BlockSetGraphic(blocks, id, graphic)) return 0;
      DrawingStruct* d = TableDrawing(blocks);
      // Identifiers are assigned and mapped only for a graphic without one, and only when the
      // table is its drawing's own block table.
      if (d && DrawingBlocks(d) == blocks && !GraphicGetID(graphic)) {
        GraphicSetTreeIDs(graphic, d);
        DrawingMapAddGraphic(d, graphic);
      }
    }
    return id;
  });
}

extern "C" DRAWBASE_API int dbCheckXrefNameIsUnique(DrawingStruct* drawing, const char* name) {
  HTABLE t = DrawingBlocks(drawing);
  // No table or no name counts as unique; the comparison ignores case, and only blocks flagged as
  // external references are considered.
  if (!t || !name) return 1;
  return Guarded<int>(0, [&]() -> int {
    DWORD cursor = 0;
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
      GraphicStruct* g = BlockGetGraphic(t, id);
      if (g && (Flags(g) & DB_BLOCK_XREF) &&
          platform::CompareNoCase(std::string_view(EntryName(t, id)), std::string_view(name)) == 0)
        return 0;
    }
    return 1;
  });
}

extern "C" DRAWBASE_API int GraphicBlockSetFlags(GraphicStruct* block, uint16_t flags) {
  // Setting needs a live graphic, while reading only needs a graphic; both accept blocks and
  // inserts.
  if (!graphics::IsLive(block) || (block->type != DB_GRF_TYPE_BLOCK && block->type != DB_GRF_TYPE_INSERT))
    return 0;
  Flags(block) = flags;
  return 1;
}

extern "C" DRAWBASE_API uint16_t GraphicBlockGetFlags(GraphicStruct* block) {
  if (!graphics::IsGraphic(block) || (block->type != DB_GRF_TYPE_BLOCK && block->type != DB_GRF_TYPE_INSERT))
    return 0;
  return Flags(block);
}

extern "C" DRAWBASE_API int GraphicBlockSetXRefPath(GraphicStruct* block, const WCHAR* path) {
  if (!IsBlock(block) || !graphics::IsLive(block)) return 0;
  std::size_t n = 0;
  if (path)
    while (path[n]) ++n;
  char16_t* copy = nullptr;
  if (n) {
    // The copy is made before the old path is released, so a failed allocation leaves the old path
    // in place. A null or empty path clears it.
    copy = static_cast<char16_t*>(DBAPINewEx((n + 1) * sizeof(char16_t)));
    if (!copy) return 0;
    std::memcpy(copy, path, (n + 1) * sizeof(char16_t));
  }
  DBAPIDisposeEx(block->type_data[1]);
  block->type_data[1] = copy;
  return 1;
}

extern "C" DRAWBASE_API int32_t GraphicBlockGetXRefPathLength(GraphicStruct* block) {
  // A path is reported only while the block carries the external-reference flag.
  if (!IsBlock(block) || !(Flags(block) & DB_BLOCK_XREF) || !XrefPath(block)) return 0;
  return int32_t(std::char_traits<char16_t>::length(XrefPath(block)));
}

extern "C" DRAWBASE_API int32_t GraphicBlockGetXRefPath(GraphicStruct* block, WCHAR* buffer, int32_t size) {
  // The buffer is emptied first, so every early return leaves an empty string.
  if (buffer && size > 0) buffer[0] = 0;
  int32_t n = GraphicBlockGetXRefPathLength(block);
  if (!n || !buffer || size <= 0) return 0;
  // The path is cut to the buffer: a 10-character path with size 5 copies 4 characters plus the
  // terminator and returns 4.
  int32_t copied = n < size - 1 ? n : size - 1;
  std::memcpy(buffer, XrefPath(block), std::size_t(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  return copied;
}
