// Where blocks and inserts keep their own data in the graphic record:
//   block graphic (kind 5): block flags in `type_state`; the referenced drawing of an external
//     reference in `data` (pointer-sized, owned by the block); the reference path in
//     `type_data[1]` (a wide text allocated with DBAPINewEx, released with the graphic).
//   insert (kind 17): the insert's flags in `type_state`; the block table in `data`
//     (pointer-sized); the block's entry identifier in `type_word[0]`.
#pragma once

#include <drawbase/block.h>
#include <drawbase/graphic.h>
#include <drawbase/table.h>

#include "graphics/graphic_internal.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace drawbase::blocks {

inline bool IsBlock(const GraphicStruct* g) { return graphics::IsGraphic(g) && g->type == DB_GRF_TYPE_BLOCK; }
inline bool IsInsert(const GraphicStruct* g) { return graphics::IsGraphic(g) && g->type == DB_GRF_TYPE_INSERT; }

inline uint16_t& Flags(GraphicStruct* g) { return g->type_state; }
inline DrawingStruct* XrefDrawing(const GraphicStruct* block) {
  return reinterpret_cast<DrawingStruct*>(block->data);
}
inline void SetXrefDrawing(GraphicStruct* block, DrawingStruct* d) {
  block->data = reinterpret_cast<DB_UINT_PTR>(d);
}
inline const char16_t* XrefPath(const GraphicStruct* block) {
  return static_cast<const char16_t*>(block->type_data[1]);
}
inline HTABLE InsertTable(const GraphicStruct* insert) { return reinterpret_cast<HTABLE>(insert->data); }
inline uint32_t& InsertBlockId(GraphicStruct* insert) { return insert->type_word[0]; }

// The drawing a block table belongs to, or null.
DrawingStruct* TableDrawing(HTABLE blocks);
// The block table of a drawing (slot 5), or null.
HTABLE DrawingBlocks(DrawingStruct* drawing);
// The entry whose data is `block` in the block table of its drawing, with its table; 0 when none.
uint32_t EntryOf(GraphicStruct* block, HTABLE* table);
// An internal block of the system (unit conversion leaves it alone).
bool IsInternalName(std::string_view name);
// The entry's name (UTF-8), empty when none.
std::string EntryName(HTABLE blocks, uint32_t id);
// The picture extents of an insert: its block's extents (inserts in the block counted the same
// way) placed corner by corner by the insert's transformation; false when it has no block or
// the block is empty.
bool InsertWorldExtents(GraphicStruct* insert, double box[6]);

}  // namespace drawbase::blocks
