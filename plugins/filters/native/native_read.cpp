// Loading: the whole file is parsed and checked (header, every chunk's length and checksum,
// the end chunk, counts, tree shape and depth, finite coordinates, text) into plain records
// first; only a file that passes every check changes the drawing.
#include "native_bytes.h"
#include "native_format.h"
#include "../shared/filter_text.h"

#include <drawbase/brush.h>
#include <drawbase/foundation.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace native {

using filtertext::Utf16;
using filtertext::ValidUtf8;

namespace {

// One stored vertex: 2 bytes of flags, a 4-byte id and three 8-byte coordinates, 30 bytes in all,
// which is the minimum size WalkTree passes to Count for vertices.
struct VertexRec {
  uint16_t flags;
  uint32_t id;
  double x, y, z;
};

// The fixed fields of one graphic record as read by WalkTree. The custom block stays a view into
// the file bytes, so it is valid only while the buffer passed to Load lives.
struct GraphicRec {
  uint8_t type;
  uint32_t flags, regen, id;
  int32_t layer;
  uint32_t pen, brush, text_style, style_3d;
  uint32_t style_word[2];
  int32_t blueprint;
  uint16_t type_state, type_state2;
  uint32_t type_word[4];
  bool has_matrix, has_ref;
  double matrix[16];
  VertexRec ref;
  std::string_view custom;  // the custom property block's bytes, empty when none
  uint32_t vertex_count, children;
};

// A tree chunk's payload, checked once while the file is parsed and walked again to build it.
struct TreeRec {
  // Copied from the payload's first byte, or 0 for an empty payload, which WalkTree refuses as an
  // unknown role.
  uint8_t role = 0;
  // A view into the file buffer. Load walks it a second time in BuildTree, so the buffer must
  // outlive building.
  std::string_view payload;
};

// One TABL chunk. The slot and data kind must match a drawing table for ApplyTables or
// IsLayerTable to use it.
struct TableRec {
  uint32_t slot = 0;
  std::string name;
  uint16_t flags = 0;
  uint8_t kind = 0;
  struct Entry {
    uint32_t id;
    std::string name;
    uint8_t form;  // 0 no data, 1 narrow text or block, 2 wide text (stored as UTF-8)
    std::string data;
  };
  std::vector<Entry> entries;
};

// Items and shapes are parallel arrays of the same length, as LineStyleNewEx takes them.
struct LineStyleRec {
  uint32_t id;
  std::u16string name;
  uint16_t flags;
  uint32_t alignment;
  std::vector<double> items;
  std::vector<ShapeStruct> shapes;
};

struct BrushLine {
  double angle, ox, oy, dx, dy;
  std::vector<double> dashes;
};
// Only one of bitmap, hatch or lines is filled, chosen by the kind bits of flags in ParseBrushes.
struct BrushRec {
  uint32_t id;
  std::u16string name;
  uint16_t flags;
  std::string bitmap;
  uint64_t hatch = 0;
  std::vector<BrushLine> lines;
};

// Raw style bytes. ParseStyles guarantees at least kStyleSizes[kind] bytes, and StyleMap uses only
// that prefix.
struct StyleRec {
  uint8_t kind;
  uint32_t id;
  std::string bytes;
};

// Everything parsed from one file, kept until Parse has accepted the whole file, so a damaged file
// never reaches the drawing.
struct FileRec {
  std::vector<TableRec> tables;
  std::vector<LineStyleRec> line_styles;
  std::vector<BrushRec> brushes;
  std::vector<StyleRec> styles;
  std::vector<TreeRec> trees;
  std::string title;
};

// The smallest graphic record: no matrix, reference point, custom block or vertices.
constexpr std::size_t kMinRecordSize = 79;
// Graphic type codes a tree may hold. Any other code makes the whole file damaged, not just
// skipped.
constexpr uint32_t kKnownTypes[] = {1, 2, 3, 4, 5, 6, 7, 11, 14, 15, 16, 17, 18};
// Indexed by StyleKind. ParseStyles checks the kind before it indexes.
constexpr std::size_t kStyleSizes[4] = {sizeof(DbPenStyle), sizeof(DbBrushStyle), sizeof(DbTextStyle),
                                        sizeof(Db3DStyle)};
// Application table slots per StyleKind, used by StyleMap to intern each record.
constexpr int kStyleSlots[4] = {4, 10, 12, 27};

Result Damaged(const std::string& what) { return Result{kDamaged, "the drawing file is damaged: " + what}; }

// Writes only when both debug switches are on, so skipped chunks and records are otherwise silent.
void Trace(const std::string& text) {
  if (g_bZRDebugEnable && g_bZRRWDebugEnable) ZRDebugLine(__FILE__, __LINE__, "%s", text.c_str());
}

bool Finite(double v) { return std::isfinite(v); }

// Returns false when the read ran short or any coordinate is NaN or infinite. A short read leaves
// zeros, which are finite, so in.ok() is needed as well.
bool ReadVertex(In& in, VertexRec* v) {
  v->flags = in.U16();
  v->id = in.U32();
  v->x = in.F64();
  v->y = in.F64();
  v->z = in.F64();
  return in.ok() && Finite(v->x) && Finite(v->y) && Finite(v->z);
}

// Walks a tree chunk's graphics in pre-order, checking each record and its vertices, and
// hands each to `on(record, vertices, parent)`, which returns the handle its children get as
// their parent (the stored root gets `root`); a null handle stops the walk with `stopped`.
template <typename Handle, typename On>
Result WalkTree(std::string_view payload, Handle root, On on, bool* stopped = nullptr) {
  // The role byte is read again here because ParseTree only copied it. Roles outside 1 to 3 fail
  // before any graphic is read.
  In in(payload);
  uint8_t role = in.U8();
  if (role < kModelTree || role > kGraphicTree) return Damaged("a tree of unknown role");
  // Children still expected at each open level, with the level's parent.
  struct Level {
    uint32_t left;
    Handle parent;
  };
  std::vector<Level> open;
  std::vector<VertexRec> vertices;
  bool first = true;
  // The stored root is always read, even when it has no children. After it, the loop runs while
  // any level still expects children. Example: a root with 2 children whose first child A has 1
  // child gives open [{2,root}], then [{1,root},{1,A}], then A's child empties A's level, then the
  // root's second child empties everything.
  while (first || !open.empty()) {
    // The record about to be read uses up one child of the innermost open level.
    if (!open.empty()) --open.back().left;
    GraphicRec g{};
    g.type = in.U8();
    g.flags = in.U32();
    g.regen = in.U32();
    g.id = in.U32();
    g.layer = in.I32();
    g.pen = in.U32();
    g.brush = in.U32();
    g.text_style = in.U32();
    g.style_3d = in.U32();
    g.style_word[0] = in.U32();
    g.style_word[1] = in.U32();
    g.blueprint = in.I32();
    g.type_state = in.U16();
    g.type_state2 = in.U16();
    for (uint32_t& w : g.type_word) w = in.U32();
    g.has_matrix = in.U8() != 0;
    if (g.has_matrix)
      for (double& v : g.matrix) v = in.F64();
    g.has_ref = in.U8() != 0;
    if (g.has_ref && !ReadVertex(in, &g.ref)) return Damaged("a reference point is not a finite point");
    g.custom = in.Text();
    // Vertex count bounded by the remaining bytes at 30 bytes each, so the resize below can't be
    // driven past what the payload could hold.
    g.vertex_count = in.Count(30);
    // One check covers every field above, since each failed read only sets the flag and returns
    // zero.
    if (!in.ok()) return Damaged("a graphic record is cut short");
    if (std::find(std::begin(kKnownTypes), std::end(kKnownTypes), g.type) == std::end(kKnownTypes))
      return Damaged("a graphic of unknown kind " + std::to_string(g.type));
    if (g.has_matrix)
      for (double v : g.matrix)
        if (!Finite(v)) return Damaged("a matrix holds a value that is not a finite number");
    // The vector is reused across records, so each graphic's vertices replace the previous ones.
    vertices.resize(g.vertex_count);
    for (VertexRec& v : vertices)
      if (!ReadVertex(in, &v)) return Damaged("a vertex is cut short or not a finite point");
    // Every child takes at least a record's worth of bytes.
    g.children = in.Count(kMinRecordSize);
    if (!in.ok()) return Damaged("a graphic's child count exceeds the file");
    // The stored root is never passed to `on`; its place is taken by `root`, so its children
    // attach directly under the caller's target.
    Handle self = first ? root : on(g, vertices, open.back().parent);
    // A null from `on` ends the walk with success and sets stopped, so the caller can tell a stop
    // from damage.
    if (!self) {
      if (stopped) *stopped = true;
      return Result{};
    }
    first = false;
    if (g.children > 0) {
      // Depth counts open levels. A 257th nested level with children is refused, which bounds the
      // open stack.
      if (open.size() >= kMaxDepth) return Damaged("graphics are nested deeper than " + std::to_string(kMaxDepth));
      open.push_back({g.children, self});
    }
    while (!open.empty() && open.back().left == 0) open.pop_back();
  }
  // Exactly one tree per chunk. Leftover bytes mean the counts don't describe the payload.
  if (!in.done()) return Damaged("a tree chunk holds bytes after its tree");
  return Result{};
}

Result ParseTree(std::string_view payload, TreeRec* tree) {
  tree->role = payload.empty() ? 0 : uint8_t(payload[0]);
  tree->payload = payload;
  // The callback always hands back a non-null handle, so this walk only checks the record shapes
  // and never stops early.
  return WalkTree(payload, 1, [](const GraphicRec&, const std::vector<VertexRec>&, int) { return 1; });
}

// Entries are 13 bytes at least: id, name length, form byte and data length. A short read ends the
// loop, and the done() check below then reports it.
Result ParseTable(In& in, TableRec* t) {
  t->slot = in.U32();
  std::string_view name = in.Text();
  t->name = name;
  t->flags = in.U16();
  t->kind = in.U8();
  uint32_t n = in.Count(13);
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    TableRec::Entry e;
    e.id = in.U32();
    e.name = in.Text();
    e.form = in.U8();
    e.data = in.Text();
    // Form 2 data is UTF-8 that ApplyTables turns back into UTF-16, so it must be valid. Forms
    // above 2 are refused.
    if (!ValidUtf8(e.name) || (e.form == 2 && !ValidUtf8(e.data)) || e.form > 2)
      return Damaged("a table entry's text is not valid");
    t->entries.push_back(std::move(e));
  }
  // The table name is checked only here, after every entry, but before Parse accepts the chunk.
  if (!in.done() || !ValidUtf8(name)) return Damaged("a table chunk does not hold one table");
  return Result{};
}

Result ParseLineStyles(In& in, std::vector<LineStyleRec>* out) {
  // Each style is 18 bytes at least: id, name length, flags, alignment and item count.
  uint32_t n = in.Count(18);
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    LineStyleRec r;
    r.id = in.U32();
    std::string_view name = in.Text();
    if (!ValidUtf8(name)) return Damaged("a line style's name is not valid text");
    r.name = Utf16(name);
    r.flags = in.U16();
    r.alignment = in.U32();
    uint32_t items = in.U32();
    // Checked before any item is read, since the item count alone drives both loops.
    if (items > DB_LS_MAX_ITEMS) return Damaged("a line style has too many items");
    for (uint32_t k = 0; k < items; ++k) r.items.push_back(in.F64());
    // One shape follows for each item, after all the item values.
    for (uint32_t k = 0; k < items; ++k) {
      ShapeStruct s{};
      s.kind = in.U16();
      s.shapeId = in.U32();
      s.scale = in.F64();
      s.angle = in.F64();
      s.x = in.F64();
      s.y = in.F64();
      s.value1 = in.U32();
      s.value2 = in.U32();
      r.shapes.push_back(s);
    }
    out->push_back(std::move(r));
  }
  // A short read in any style leaves in failed, and done() reports it here along with trailing
  // bytes.
  if (!in.done()) return Damaged("the line style chunk is not whole");
  return Result{};
}

// Each brush is 10 bytes at least: id, name length and flags. What follows depends on the kind
// bits of flags.
Result ParseBrushes(In& in, std::vector<BrushRec>* out) {
  uint32_t n = in.Count(10);
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    BrushRec r;
    r.id = in.U32();
    std::string_view name = in.Text();
    if (!ValidUtf8(name)) return Damaged("a brush style's name is not valid text");
    r.name = Utf16(name);
    r.flags = in.U16();
    switch (r.flags & DB_BRUSH_KIND_MASK) {
      case DB_BRUSH_BITMAP:
      case DB_BRUSH_BITMAP_T: r.bitmap = in.Text(); break;
      case DB_BRUSH_HATCH: r.hatch = in.U64(); break;
      // Every other kind is read as pattern lines of at least 42 bytes: five doubles and a dash
      // count.
      default: {
        uint32_t lines = in.Count(42);
        for (uint32_t k = 0; k < lines && in.ok(); ++k) {
          BrushLine l;
          l.angle = in.F64();
          l.ox = in.F64();
          l.oy = in.F64();
          l.dx = in.F64();
          l.dy = in.F64();
          uint16_t dashes = in.U16();
          // Bounds the dash loop before it reads.
          if (dashes > DB_BRUSH_MAX_DASHES) return Damaged("a brush line has too many dashes");
          for (uint16_t d = 0; d < dashes; ++d) l.dashes.push_back(in.F64());
          r.lines.push_back(std::move(l));
        }
      }
    }
    out->push_back(std::move(r));
  }
  if (!in.done()) return Damaged("the brush style chunk is not whole");
  return Result{};
}

Result ParseStyles(In& in, std::vector<StyleRec>* out) {
  // Each record is 9 bytes at least: kind, id and data length.
  uint32_t n = in.Count(9);
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    StyleRec r;
    r.kind = in.U8();
    r.id = in.U32();
    r.bytes = in.Text();
    // The kind test comes first so kStyleSizes is never indexed past its four entries.
    if (r.kind > kStyle3D || r.bytes.size() < kStyleSizes[r.kind]) return Damaged("a style record is not whole");
    out->push_back(std::move(r));
  }
  if (!in.done()) return Damaged("the style chunk is not whole");
  return Result{};
}

// Chunk layout: a 16-byte head (tag, version, 64-bit length), the payload, then a 4-byte checksum
// over head and payload. The end chunk's payload is the count of chunks before it.
Result Parse(std::string_view file, FileRec* rec) {
  // The magic test comes first, so a foreign file reports kNotNative rather than damage.
  if (!LooksNative(file)) return Result{kNotNative, "not a drawing file of this format"};
  if (file.size() < kHeaderSize) return Damaged("the header is cut short");
  uint32_t version;
  // The version sits in header bytes 8 to 11, after the 8-byte magic.
  std::memcpy(&version, file.data() + 8, 4);
  if (version > kFormatVersion)
    return Result{kNewerVersion, "the drawing was written in format version " + std::to_string(version) +
                                     ", newer than this reader's " + std::to_string(kFormatVersion)};
  std::size_t pos = kHeaderSize;
  uint32_t chunks = 0;
  bool ended = false;
  while (!ended) {
    if (file.size() - pos < 16) return Damaged("the file is cut short (no end chunk)");
    In head(file.substr(pos, 16));
    uint32_t tag = head.U32(), chunk_version = head.U32();
    uint64_t length = head.U64();
    const uint64_t after_head = file.size() - pos - 16;
    // The room after the head must hold the payload plus its 4 checksum bytes. The test is written
    // as length > after_head - 4, so a huge 64-bit length can't wrap an addition. Example: with 30
    // bytes after the head, a length of 26 passes and 27 is refused.
    if (after_head < 4 || length > after_head - 4) return Damaged("a chunk is longer than the file");
    std::string_view payload = file.substr(pos + 16, std::size_t(length));
    uint32_t stored;
    std::memcpy(&stored, file.data() + pos + 16 + length, 4);
    // The head's checksum seeds the payload's, so a changed tag or length fails as well.
    uint32_t crc = Checksum(file.data() + pos, 16);
    crc = Checksum(payload.data(), payload.size(), crc);
    char name[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
    if (crc != stored) return Damaged(std::string("the checksum of chunk \"") + name + "\" does not match");
    pos += 16 + std::size_t(length) + 4;
    // Chunks of other versions are skipped once their checksum passes, but are still counted for
    // the end chunk. An end chunk is read whatever its version.
    if (chunk_version != 1 && tag != kTagEnd) {
      Trace(std::string("chunk \"") + name + "\" of version " + std::to_string(chunk_version) + " skipped");
      ++chunks;
      continue;
    }
    In in(payload);
    Result r;
    if (tag == kTagDrawing) {
      rec->title = in.Text();
      if (!in.ok()) r = Damaged("the drawing chunk is cut short");
    } else if (tag == kTagTable) {
      rec->tables.emplace_back();
      r = ParseTable(in, &rec->tables.back());
    } else if (tag == kTagLineStyles) {
      r = ParseLineStyles(in, &rec->line_styles);
    } else if (tag == kTagBrushStyles) {
      r = ParseBrushes(in, &rec->brushes);
    } else if (tag == kTagStyleRecords) {
      r = ParseStyles(in, &rec->styles);
    } else if (tag == kTagTree) {
      rec->trees.emplace_back();
      r = ParseTree(payload, &rec->trees.back());
    } else if (tag == kTagEnd) {
      // Every chunk before it counts, skipped and unknown ones included.
      if (in.U32() != chunks || !in.done()) r = Damaged("the end chunk does not match the chunks before it");
      ended = true;
    } else {
      // Unknown tags fall through with an ok result and are counted below.
      Trace(std::string("unknown chunk \"") + name + "\" skipped");
    }
    if (!r.ok()) return r;
    ++chunks;
  }
  // Nothing may follow the end chunk.
  if (pos != file.size()) return Damaged("bytes follow the end chunk");
  return Result{};
}

// ---- building the drawing ------------------------------------------------------------------

// The style IDs of the target application for the file's IDs, interned by their bytes.
class StyleMap {
 public:
  // Pen records get their line style, and brush records their brush style, moved from file IDs to
  // the IDs made by ApplyLineStyles and ApplyBrushes. Zero or unknown IDs stay as stored. Each
  // record is then interned under key kind<<32|id, and a later record with the same kind and id
  // replaces the earlier.
  StyleMap(HAPP app, const std::vector<StyleRec>& records, const std::map<uint32_t, LONG>& line_styles,
           const std::map<uint32_t, DWORD>& brushes) {
    for (const StyleRec& r : records) {
      std::string bytes = r.bytes.substr(0, kStyleSizes[r.kind]);
      if (r.kind == kPen) {
        DbPenStyle pen;
        std::memcpy(&pen, bytes.data(), sizeof pen);
        auto it = line_styles.find(uint32_t(pen.lineStyle));
        if (pen.lineStyle > 0 && it != line_styles.end()) pen.lineStyle = it->second;
        std::memcpy(bytes.data(), &pen, sizeof pen);
      } else if (r.kind == kBrush) {
        DbBrushStyle brush;
        std::memcpy(&brush, bytes.data(), sizeof brush);
        auto it = brushes.find(uint32_t(brush.style));
        if (brush.style > 0 && it != brushes.end()) brush.style = int32_t(it->second);
        std::memcpy(bytes.data(), &brush, sizeof brush);
      }
      map_[uint64_t(r.kind) << 32 | r.id] = Intern(AppGetTableEx(app, kStyleSlots[r.kind]), bytes);
    }
  }
  // Saved layer IDs to the drawing's (a file without a layer table keeps its numbers).
  std::map<uint32_t, int32_t> layers;
  // Saved IDs missing from `layers` are used unchanged.
  int32_t Layer(int32_t saved) const {
    auto it = layers.find(uint32_t(saved));
    return it != layers.end() ? it->second : saved;
  }

  // Id 0 means no style and gives 0, which also keeps the zeroed cache from matching on its first
  // use. An id that is unknown, or that failed to intern, gives 1 for pens and 0 for the others.
  DB_UINT_PTR Get(StyleKind kind, uint32_t id) const {
    if (!id) return 0;
    // Graphics in a row mostly share their styles.
    if (last_id_[kind] == id) return last_[kind];
    auto it = map_.find(uint64_t(kind) << 32 | id);
    DB_UINT_PTR found = it != map_.end() && it->second ? it->second : (kind == kPen ? 1 : 0);
    last_id_[kind] = id;
    last_[kind] = found;
    return found;
  }

 private:
  // Returns the first entry whose data begins with the same bytes, else a new entry owning a copy.
  // The block is freed when TableEntryNew refuses it. Returns 0 with no table or no memory.
  static DWORD Intern(HTABLE t, const std::string& bytes) {
    if (!t) return 0;
    DWORD cursor = 0;
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
      const void* data = TableEntryGetData(t, id, nullptr);
      if (data && DBAPIMemSize(data) >= bytes.size() && std::memcmp(data, bytes.data(), bytes.size()) == 0) return id;
    }
    void* block = DBAPINewEx(bytes.size());
    if (!block) return 0;
    std::memcpy(block, bytes.data(), bytes.size());
    DWORD id = TableEntryNew(t, nullptr, block, DWORD(bytes.size()), 0);
    if (!id) DBAPIDisposeEx(block);
    return id;
  }
  std::map<uint64_t, DWORD> map_;
  mutable uint32_t last_id_[4] = {};
  mutable DB_UINT_PTR last_[4] = {};
};

// The layer table's records: each layer is found by name or made through the layer calls (so
// the table's own rules, notifications and layer sets apply), with the file's state when a
// whole drawing is read. The saved IDs map to the drawing's: IDs of deleted layers leave gaps,
// and a drawing read into may already hold layers. The fields that name another drawing in
// memory never come from a file: such a layer comes back as a layer of its own.
std::map<uint32_t, int32_t> ApplyLayers(HDRAWING d, const TableRec& rec, bool settings,
                                        const std::map<uint32_t, LONG>& line_styles) {
  std::map<uint32_t, int32_t> ids;
  for (const TableRec::Entry& e : rec.entries) {
    // Only block entries at least one LayerStruct long are used. Shorter ones are traced and
    // skipped, so their saved IDs keep their numbers through StyleMap::Layer.
    if (e.form != 1 || e.data.size() < sizeof(LayerStruct)) {
      Trace("layer record " + std::to_string(e.id) + " is damaged; skipped");
      continue;
    }
    LayerStruct l;
    std::memcpy(&l, e.data.data(), sizeof l);
    std::u16string name = Utf16(e.name);
    const int visible = (l.flags & DB_LAYER_VISIBLE) != 0, frozen = (l.flags & DB_LAYER_FROZEN) != 0,
              locked = (l.flags & DB_LAYER_READONLY) != 0;
    // A non-finite stored width becomes 0.
    const double width = std::isfinite(l.width) ? l.width : 0.0;
    // The layer's line style moves to the drawing's ID only when ApplyLineStyles made a positive
    // one for it.
    if (auto it = line_styles.find(l.type); l.type > 0 && it != line_styles.end() && it->second > 0) l.type = DWORD(it->second);
    // An existing layer of the same name is reused. Its state is overwritten only when a whole
    // drawing is read.
    DWORD id = LayerGetID(d, name.c_str());
    if (!id)
      id = LayerNew(d, name.c_str(), visible, frozen, locked, l.color, l.type, l.order, width, l.blueprintStyle);
    else if (settings)
      LayerSet(d, id, nullptr, visible, frozen, locked, l.color, l.type, l.order, width, l.blueprintStyle);
    if (id) ids[e.id] = int32_t(id);
  }
  return ids;
}

// True only for a data-block table in the layers slot whose drawing table in that slot is the
// layer table.
bool IsLayerTable(HDRAWING d, const TableRec& rec) {
  HTABLE t = LayerGetHandle(d);
  return t && rec.slot == DB_DWG_TABLE_LAYERS && DrawingGetTableEx(d, DB_DWG_TABLE_LAYERS) == t &&
         rec.kind == DB_TABLE_DATA_BLOCK;
}

// Every table but the layer table (ApplyLayers, once the line styles are in).
void ApplyTables(HDRAWING d, const std::vector<TableRec>& tables, bool settings) {
  for (const TableRec& rec : tables) {
    if (IsLayerTable(d, rec)) continue;
    // Slots beyond the drawing's table count, and kind mismatches, are traced and skipped.
    HTABLE t = rec.slot < DB_DRAWING_TABLE_SLOTS ? DrawingGetTableEx(d, int32_t(rec.slot)) : nullptr;
    if (!t || TableGetDataKind(t) != rec.kind) {
      Trace("table " + rec.name + " has no counterpart in the drawing; skipped");
      continue;
    }
    bool variables = TableGetFlags(t) & DB_TABLE_VARIABLES;
    // Variable tables are written only when a whole drawing is read, and then only for variables
    // the drawing already has.
    if (variables && !settings) continue;
    for (const TableRec::Entry& e : rec.entries) {
      DWORD cursor = 0;
      DWORD id = TableEntryGetIDFirst(t, &cursor, e.name.c_str());
      if (variables) {
        if (!id) continue;
        if (e.form == 2) {
          std::u16string w = Utf16(e.data);
          TableSetStringVar_w(t, id, w.c_str());
        } else {
          TableSetStringVar(t, id, e.form ? e.data.c_str() : "");
        }
        continue;
      }
      // Text entries get their terminator (wide text back in UTF-16); data blocks their size.
      void* block = nullptr;
      std::size_t size = 0;
      if (e.form == 2) {
        std::u16string w = Utf16(e.data);
        // Counts the UTF-16 terminator that c_str() provides. Example: "ab" gives (2+1)*2 = 6
        // bytes.
        size = (w.size() + 1) * sizeof(char16_t);
        block = DBAPINewEx(size);
        if (!block) continue;
        std::memcpy(block, w.c_str(), size);
      } else if (e.form == 1) {
        // String tables get one extra byte past the text. At least one byte is allocated, so empty
        // data still has a block.
        size = e.data.size() + (rec.kind == DB_TABLE_DATA_STRING ? 1 : 0);
        block = DBAPINewEx(std::max<std::size_t>(size, 1));
        if (!block) continue;
        std::memcpy(block, e.data.data(), e.data.size());
      }
      // The table owns the new block once set. The old block is freed only when the set succeeds
      // and the block really changed; a refused block is freed here.
      if (id) {
        void* old = TableEntryGetData(t, id, nullptr);
        if (TableEntrySetData(t, id, block, 0)) {
          if (old != block) DBAPIDisposeEx(old);
        } else {
          DBAPIDisposeEx(block);
        }
      } else if (!TableEntryNew(t, e.name.c_str(), block, DWORD(size), 0)) {
        DBAPIDisposeEx(block);
      }
    }
  }
}

// Each stored style is made anew. Only positive returned IDs are mapped, so pens and layers keep
// the file's numbers for the others.
std::map<uint32_t, LONG> ApplyLineStyles(HDRAWING d, const std::vector<LineStyleRec>& styles) {
  std::map<uint32_t, LONG> ids;
  HTABLE t = LineStyleGetHandle(d);
  if (!t) return ids;
  for (const LineStyleRec& r : styles) {
    LONG id = LineStyleNewEx(t, r.name.c_str(), r.flags, r.alignment, LONG(r.items.size()), r.items.data(),
                             r.shapes.data());
    if (id > 0) ids[r.id] = id;
  }
  return ids;
}

// A brush is mapped once it exists, even if its pattern data was not accepted. Pattern lines the
// table refuses are freed here.
std::map<uint32_t, DWORD> ApplyBrushes(HDRAWING d, const std::vector<BrushRec>& brushes) {
  std::map<uint32_t, DWORD> ids;
  HTABLE t = BrushStyleGetHandle(d);
  if (!t) return ids;
  for (const BrushRec& r : brushes) {
    DWORD id = BrushStyleNew(t, r.name.c_str(), r.flags);
    if (!id) continue;
    WORD kind = r.flags & DB_BRUSH_KIND_MASK;
    if (kind == DB_BRUSH_HATCH) {
      BrushStyleSetBitmap(t, id, kind, nullptr, 0, DB_UINT_PTR(r.hatch));
    } else if (kind == DB_BRUSH_LINES) {
      BrushStyleSetBitmap(t, id, kind, nullptr, 0, 0);
      for (const BrushLine& l : r.lines)
        if (BrushPatternStruct* p = BrushPatternNew(l.angle, l.ox, l.oy, l.dx, l.dy, LONG(l.dashes.size()), l.dashes.data()))
          if (!BrushStyleAddPattern(t, id, p)) DBAPIDisposeEx(p);
    } else if (!r.bitmap.empty()) {
      BrushStyleSetBitmap(t, id, kind, r.bitmap.data(), DWORD(r.bitmap.size()), 0);
    }
    ids[r.id] = id;
  }
  return ids;
}

// Returns null when VertexNewEx fails. Flags and id come from the file.
HVERTEX MakeVertex(const VertexRec& r) {
  HVERTEX v = VertexNewEx(r.x, r.y, r.z);
  if (v) {
    v->flags = r.flags;
    v->id = r.id;
  }
  return v;
}

// A graphic from its record and vertices (not yet linked); null when memory runs out.
HGRAPHIC MakeGraphic(HDRAWING d, const GraphicRec& r, const std::vector<VertexRec>& vertices, const StyleMap& styles) {
  HGRAPHIC g = GraphicNewEx(d, r.regen, r.type, nullptr, 0);
  if (!g) return nullptr;
  // Root and detached marks belong to where a graphic is linked, not to the file.
  g->flags = (r.flags & ~(DB_GRF_ROOT | DB_GRF_DETACHED)) | DB_GRF_EXTENTS_DIRTY;
  g->id = r.id;
  // The layer and the four style fields are moved from file IDs to the drawing's through the maps
  // built before any tree.
  g->layer = styles.Layer(r.layer);
  g->pen = styles.Get(kPen, r.pen);
  g->brush = styles.Get(kBrush, r.brush);
  g->text_style = styles.Get(kTextStyle, r.text_style);
  g->style_3d = styles.Get(kStyle3D, r.style_3d);
  g->style_word[0] = r.style_word[0];
  g->style_word[1] = r.style_word[1];
  g->blueprint_style = r.blueprint;
  g->type_state = r.type_state;
  g->type_state2 = r.type_state2;
  std::memcpy(g->type_word, r.type_word, sizeof r.type_word);
  bool ok = true;
  if (r.has_matrix) {
    g->matrix = MatrixNewEx();
    ok = g->matrix != nullptr;
    if (ok) std::memcpy(g->matrix->m, r.matrix, sizeof r.matrix);
  }
  if (ok && r.has_ref) {
    g->reference_point = MakeVertex(r.ref);
    ok = g->reference_point != nullptr;
  }
  if (ok && !r.custom.empty()) {
    g->custom_properties = DBAPINewEx(r.custom.size());
    ok = g->custom_properties != nullptr;
    if (ok) {
      std::memcpy(g->custom_properties, r.custom.data(), r.custom.size());
      // After the copy, the block's first pointer-sized bytes are set to zero rather than taken
      // from the file.
      std::memset(g->custom_properties, 0, std::min(r.custom.size(), sizeof(void*)));
    }
  }
  for (std::size_t i = 0; ok && i < vertices.size(); ++i) {
    HVERTEX v = MakeVertex(vertices[i]);
    // A vertex the graphic refused is freed here. One that was added belongs to the graphic.
    ok = v && GraphicVertexAddEx(g, v, 1, 0);
    if (!ok && v) VertexDispose(&v);
  }
  // Any failed allocation or add disposes the partly built graphic.
  if (!ok) GraphicDispose(&g);
  return g;
}

// Builds the stored root's children under `target`; the graphics made directly under it are
// listed in `made` so that a failure can take them away again.
bool BuildTree(HDRAWING d, const TreeRec& tree, HGRAPHIC target, const StyleMap& styles,
               std::vector<HGRAPHIC>* made) {
  // WalkTree's result is not examined, since this payload already passed the same walk in
  // ParseTree. Only a stop, meaning a graphic could not be made or linked, counts as failure.
  bool stopped = false;
  WalkTree<HGRAPHIC>(
      tree.payload, target,
      [&](const GraphicRec& r, const std::vector<VertexRec>& vertices, HGRAPHIC parent) -> HGRAPHIC {
        HGRAPHIC g = MakeGraphic(d, r, vertices, styles);
        if (!g) return nullptr;
        if (!GraphicAdd(parent, g)) {
          GraphicDispose(&g);
          return nullptr;
        }
        // Only graphics linked directly under the target are recorded.
        if (parent == target) made->push_back(g);
        return g;
      },
      &stopped);
  return !stopped;
}

}  // namespace

bool LooksNative(std::string_view head) {
  return head.size() >= sizeof kMagic && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

// Nothing touches the drawing until Parse has accepted the whole file. FileRec and the tree
// payloads keep views into `file`, which stays alive for the whole call.
Result Load(std::string_view file, HGRAPHIC graphic, HDRAWING drawing, HAPP app) {
  auto rec = std::make_unique<FileRec>();
  Result r = Parse(file, rec.get());
  if (!r.ok()) return r;

  // Where each tree goes: into the drawing's roots, or below the caller's graphic.
  HGRAPHIC model = DrawingGetModelRoot(drawing);
  // A whole drawing is read when there is no target graphic or the target is the model root. Only
  // then are roots created, variables and layer state set, the title written and paper trees sent
  // to the paper root.
  bool into_roots = !graphic || graphic == model;
  if (into_roots && (!DrawingGetModelRoot(drawing) || !DrawingGetPaperRoot(drawing)))
    DrawingCreateRootGraphic(drawing);
  model = DrawingGetModelRoot(drawing);
  if (!model) return Result{kBadTarget, "the drawing has no model space to read into"};

  // Tables come first. Line styles and brushes must exist before StyleMap, whose pens and brushes
  // refer to them, and the layer table comes after line styles, since layers refer to them as
  // well.
  ApplyTables(drawing, rec->tables, into_roots);
  if (into_roots && !rec->title.empty()) DrawingSetTitle(drawing, rec->title.c_str());
  const std::map<uint32_t, LONG> line_styles = ApplyLineStyles(drawing, rec->line_styles);
  StyleMap styles(app, rec->styles, line_styles, ApplyBrushes(drawing, rec->brushes));
  for (const TableRec& table : rec->tables)
    if (IsLayerTable(drawing, table)) styles.layers = ApplyLayers(drawing, table, into_roots, line_styles);

  std::vector<HGRAPHIC> made;
  for (const TreeRec& tree : rec->trees) {
    HGRAPHIC target = graphic ? graphic : model;
    // When reading below a graphic, every tree, paper trees included, goes under that graphic.
    if (into_roots && tree.role == kPaperTree) target = DrawingGetPaperRoot(drawing);
    if (!target) continue;
    // `made` spans every tree built so far. On a stop, each graphic made directly under a target
    // is unlinked from its parent and disposed, and the call reports kNoMemory.
    if (!BuildTree(drawing, tree, target, styles, &made)) {
      for (HGRAPHIC g : made) {
        GraphicDelete(static_cast<HGRAPHIC>(GraphicGetParent(g)), g);
        GraphicDispose(&g);
      }
      return Result{kNoMemory, "out of memory building the drawing"};
    }
  }
  return Result{0, {}};
}

}  // namespace native
