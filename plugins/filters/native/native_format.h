// The native drawing format: a header and a sequence of versioned, checksummed chunks (the
// layout is described in docs/native_format.md). Saving walks the database through the
// exported functions; loading parses and checks the whole file before it changes the drawing.
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/storage.h>

#include "../shared/filter_io.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace native {

inline constexpr char kMagic[8] = {'D', 'B', 'D', 'R', 'A', 'W', '\r', '\n'};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
// Deepest graphic nesting a file may hold: deeper trees are refused as damaged.
inline constexpr uint32_t kMaxDepth = 256;

constexpr uint32_t MakeTag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}
inline constexpr uint32_t kTagDrawing = MakeTag("DWG ");
inline constexpr uint32_t kTagTable = MakeTag("TABL");
inline constexpr uint32_t kTagLineStyles = MakeTag("LSTY");
inline constexpr uint32_t kTagBrushStyles = MakeTag("BSTY");
inline constexpr uint32_t kTagStyleRecords = MakeTag("STYL");
inline constexpr uint32_t kTagTree = MakeTag("TREE");
inline constexpr uint32_t kTagEnd = MakeTag("END ");

// Which tree a TREE chunk holds.
enum TreeRole : uint8_t { kModelTree = 1, kPaperTree = 2, kGraphicTree = 3 };

// Kinds of the shared style records a graphic refers to (application table slots 4, 10, 12, 27).
enum StyleKind : uint8_t { kPen = 0, kBrush = 1, kTextStyle = 2, kStyle3D = 3 };

using filterio::Result;
using filterio::kCannotOpen;
using filterio::kDamaged;
using filterio::kNewerVersion;
using filterio::kCannotWrite;
using filterio::kNoMemory;
using filterio::kBadTarget;
inline constexpr int32_t kNotNative = filterio::kNotThisFormat;

// The whole file for `graphic` of `drawing` (graphic: a root saves the drawing's trees; any
// other graphic saves its own subtree).
Result Save(HGRAPHIC graphic, HDRAWING drawing, HAPP app, IStream* out);
// Reads `file` into the drawing. Nothing changes in the drawing when the file is damaged.
Result Load(std::string_view file, HGRAPHIC graphic, HDRAWING drawing, HAPP app);
// True when the bytes begin with the native header.
bool LooksNative(std::string_view head);


uint32_t Checksum(const void* data, std::size_t size, uint32_t seed = 0);

}  // namespace native
