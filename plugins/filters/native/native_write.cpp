// Saving: each part of the database becomes one chunk, written to the stream as soon as it is
// built, so memory holds one chunk at a time.
#include "native_bytes.h"
#include "native_format.h"
#include "../shared/filter_text.h"

#include <drawbase/app.h>
#include <drawbase/brush.h>
#include <drawbase/foundation.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <map>
#include <set>
#include <vector>

namespace native {

using filtertext::Utf8;

// Computes a zlib CRC-32, continuing from `seed`, so calls can be chained: Checksum(b, m,
// Checksum(a, n)) equals the CRC of a followed by b.
uint32_t Checksum(const void* data, std::size_t size, uint32_t seed) {
  uLong crc = seed;
  const Bytef* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    // zlib takes a uInt length, so each call covers at most 2^30 bytes and larger buffers go
    // through in several calls.
    uInt n = uInt(std::min<std::size_t>(size, 1u << 30));
    crc = crc32(crc, p, n);
    p += n;
    size -= n;
  }
  return uint32_t(crc);
}

namespace {

// The first call, with no buffer, returns the name's length; the buffer gets one extra byte for
// the terminator, which the resize then drops. A length of zero or less gives an empty name.
std::string TableEntryName(HTABLE t, DWORD id) {
  LONG n = TableEntryGetName(t, id, nullptr, 0);
  if (n <= 0) return {};
  std::string name(std::size_t(n) + 1, '\0');
  TableEntryGetName(t, id, name.data(), n + 1);
  name.resize(std::size_t(n));
  return name;
}

class Writer {
 public:
  explicit Writer(IStream* out) : out_(out) {}

  // The header is the magic bytes, the format version and then a zero 32-bit word.
  bool Header() {
    Out h;
    h.Raw(kMagic, sizeof kMagic);
    h.U32(kFormatVersion);
    h.U32(0);
    return Put(h.bytes());
  }
  // One chunk: tag, version, payload length, payload, CRC-32 of all of these.
  bool Chunk(uint32_t tag, uint32_t version, const std::string& payload) {
    Out head;
    head.U32(tag);
    head.U32(version);
    head.U64(payload.size());
    uint32_t crc = Checksum(head.bytes().data(), head.bytes().size());
    crc = Checksum(payload.data(), payload.size(), crc);
    Out tail;
    tail.U32(crc);
    // Counts each chunk once it has been built, so the end chunk can record how many chunks came
    // before it.
    ++chunks_;
    // The && stops at the first failed write, and whatever went out before it stays in the stream.
    return Put(head.bytes()) && Put(payload) && Put(tail.bytes());
  }
  // A chunk whose payload of exactly `length` bytes `produce(put)` hands over in pieces, so
  // that a large tree never has to be held whole.
  template <typename Produce>
  bool StreamedChunk(uint32_t tag, uint32_t version, uint64_t length, Produce produce) {
    Out head;
    head.U32(tag);
    head.U32(version);
    head.U64(length);
    uint32_t crc = Checksum(head.bytes().data(), head.bytes().size());
    // The header, with its length, goes out before any payload, so the caller must know the exact
    // length beforehand. WriteTree sums it for this reason.
    if (!Put(head.bytes())) return false;
    uint64_t written = 0;
    bool ok = produce([&](const std::string& piece) {
      crc = Checksum(piece.data(), piece.size(), crc);
      written += piece.size();
      return Put(piece);
    });
    // If the produced bytes fail or do not add up to `length`, no CRC is written. The header and
    // any pieces already sent stay in the stream.
    if (!ok || written != length) return false;
    Out tail;
    tail.U32(crc);
    ++chunks_;
    return Put(tail.bytes());
  }
  uint32_t chunks() const { return chunks_; }

 private:
  // Writes in slices of at most 2^30 bytes so each count fits the 32-bit argument, and stops at
  // the first status other than DB_S_OK.
  bool Put(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      uint32_t n = uint32_t(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      if (DbStreamWrite(out_, bytes.data() + done, n, nullptr) != DB_S_OK) return false;
      done += n;
    }
    return true;
  }
  IStream* out_;
  uint32_t chunks_ = 0;
};

// The one 1024-byte buffer is reused for both texts, and each text is written before the next call
// overwrites it.
std::string DrawingChunk(HDRAWING d) {
  Out o;
  char text[1024];
  DrawingGetTitle(d, text, sizeof text);
  o.Text(text);
  DrawingGetVersion(d, text, sizeof text);
  o.Text(text);
  o.U32(DrawingGetNextID(d, 0));
  o.U32(DrawingGetNextVertexID(d, 0));
  o.I32(DrawingGetSpaceMode(d));
  return o.bytes();
}

// Tables whose data the table framework knows (text and plain blocks) are written whole.
std::string TableChunk(HTABLE t, uint32_t slot, const char* prefix) {
  Out o;
  o.U32(slot);
  char name[512];
  TableGetName(t, name, sizeof name);
  std::string full = name;
  // rfind(prefix, 0) == 0 tests whether the name starts with the prefix. For example, prefix
  // "Dwg1" and name "Dwg1_Layers" give "_Layers". An empty prefix always matches, and the name is
  // kept whole.
  o.Text(full.rfind(prefix, 0) == 0 ? full.substr(std::strlen(prefix)) : full);
  o.U16(TableGetFlags(t));
  o.U8(TableGetDataKind(t));
  o.U32(TableCount(t));
  DWORD cursor = 0;
  // Iterates with the table's cursor, and an entry ID of 0 ends the walk.
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    BOOL wide = 0;
    void* data = TableEntryGetData(t, id, &wide);
    o.U32(id);
    o.Text(TableEntryName(t, id));
    std::string bytes;
    if (data && TableGetDataKind(t) == DB_TABLE_DATA_STRING) {
      // Wide strings are stored as UTF-8. Narrow ones are copied up to their terminator.
      bytes = wide ? Utf8(static_cast<const WCHAR*>(data)) : std::string(static_cast<const char*>(data));
    } else if (data) {
      // A block entry is copied whole, at the size the allocator reports for it.
      bytes.assign(static_cast<const char*>(data), DBAPIMemSize(data));
      // A layer is its record, whatever block holds it; its link to another drawing is an
      // address of this process and is never written.
      if (slot == DB_DWG_TABLE_LAYERS && bytes.size() >= sizeof(LayerStruct)) {
        bytes.resize(sizeof(LayerStruct));
        std::memset(bytes.data() + offsetof(LayerStruct, sourceDrawing), 0, sizeof(HDRAWING));
      }
    }
    // The marker is 0 for no data, 2 for a wide string and 1 otherwise.
    o.U8(data ? (wide ? 2 : 1) : 0);
    o.Text(bytes);
  }
  return o.bytes();
}

// Collects the IDs first, so their count can be written before the entries.
std::vector<DWORD> EntryIds(HTABLE t) {
  std::vector<DWORD> ids;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) ids.push_back(id);
  return ids;
}

std::string LineStylesChunk(HTABLE t) {
  Out o;
  std::vector<DWORD> ids = EntryIds(t);
  o.U32(uint32_t(ids.size()));
  for (DWORD id : ids) {
    // The buffer is zeroed and one WCHAR longer than the name size, so the name stays terminated.
    WCHAR name[DB_LS_NAME_SIZE + 1] = {};
    LineStyleGetName(t, LONG(id), name, DB_LS_NAME_SIZE + 1);
    double items[DB_LS_MAX_ITEMS] = {};
    ShapeStruct shapes[DB_LS_MAX_ITEMS] = {};
    // Only the first n pattern items are written, and the same n shape records follow. Each shape
    // record is 2 + 4 + 4×8 + 4 + 4 = 46 bytes.
    LONG n = LineStyleGetPattern(t, LONG(id), items);
    LineStyleGetShapePattern(t, LONG(id), shapes);
    o.U32(id);
    o.Text(Utf8(name));
    o.U16(LineStyleGetFlags(t, LONG(id)));
    o.U32(LineStyleGetAlignment(t, LONG(id)));
    o.U32(uint32_t(n));
    for (LONG i = 0; i < n; ++i) o.F64(items[i]);
    for (LONG i = 0; i < n; ++i) {
      o.U16(shapes[i].kind);
      o.U32(shapes[i].shapeId);
      o.F64(shapes[i].scale);
      o.F64(shapes[i].angle);
      o.F64(shapes[i].x);
      o.F64(shapes[i].y);
      o.U32(shapes[i].value1);
      o.U32(shapes[i].value2);
    }
  }
  return o.bytes();
}

std::string BrushStylesChunk(HTABLE t) {
  Out o;
  std::vector<DWORD> ids = EntryIds(t);
  o.U32(uint32_t(ids.size()));
  for (DWORD id : ids) {
    WCHAR name[512] = {};
    BrushStyleGetName(t, id, name, 512);
    WORD flags = BrushStyleGetFlags(t, id);
    o.U32(id);
    o.Text(Utf8(name));
    o.U16(flags);
    switch (flags & DB_BRUSH_KIND_MASK) {
      case DB_BRUSH_BITMAP:
      case DB_BRUSH_BITMAP_T: {
        void* block = nullptr;
        DB_INT_PTR size = BrushStyleGetBitmap(t, id, &block);
        // A missing block, or a size of zero or less, is written as an empty text.
        o.Text(block && size > 0 ? std::string_view(static_cast<const char*>(block), std::size_t(size))
                                 : std::string_view());
        break;
      }
      case DB_BRUSH_HATCH:
        // For a hatch brush, the call is made without a block pointer, and only its return value
        // is written.
        o.U64(uint64_t(BrushStyleGetBitmap(t, id, nullptr)));
        break;
      default: {
        // The pattern lines are gathered first so their number can precede them.
        std::vector<const BrushPatternStruct*> lines;
        DB_UINT_PTR c = 0;
        for (BrushPatternStruct* p = BrushStyleGetFirstPattern(t, id, &c); p; p = BrushStyleGetNextPattern(t, id, &c))
          lines.push_back(p);
        o.U32(uint32_t(lines.size()));
        for (const BrushPatternStruct* p : lines) {
          o.F64(p->angle);
          o.F64(p->originX);
          o.F64(p->originY);
          o.F64(p->offsetX);
          o.F64(p->offsetY);
          o.U16(p->count);
          for (WORD i = 0; i < p->count && i < DB_BRUSH_MAX_DASHES; ++i) o.F64(p->dashes[i]);
        }
      }
    }
  }
  return o.bytes();
}

// The shared style records graphics refer to, by their IDs in the process's style tables.
struct StyleUse {
  // The kind sits in the high 32 bits and the ID in the low 32; for example, kind 1 with ID 7
  // gives 0x100000007. Because the set is ordered, StyleChunk writes records sorted by kind and
  // then ID, with each one written once.
  std::set<uint64_t> used;  // kind << 32 | id
  DB_UINT_PTR last[4] = {};  // graphics in a row mostly share their styles
  void Note(StyleKind kind, DB_UINT_PTR id) {
    // An ID of 0 is never recorded. Skipping a repeat of the previous ID for the same kind only
    // saves a set lookup, since the set would drop the duplicate anyway.
    if (!id || last[kind] == id) return;
    last[kind] = id;
    used.insert(uint64_t(kind) << 32 | uint32_t(id));
  }
};

std::string StyleChunk(HAPP app, const StyleUse& use) {
  // Maps each kind, taken from a key's high word, to the application table slot that holds its
  // records.
  static const int kSlots[4] = {4, 10, 12, 27};
  Out o;
  std::vector<std::pair<uint64_t, std::string>> records;
  for (uint64_t key : use.used) {
    HTABLE t = AppGetTableEx(app, kSlots[key >> 32]);
    void* data = t ? TableEntryGetData(t, DWORD(key), nullptr) : nullptr;
    // Keys whose table or entry is not found are skipped, which is why the count is written only
    // after this loop.
    if (!data) continue;
    records.emplace_back(key, std::string(static_cast<const char*>(data), DBAPIMemSize(data)));
  }
  o.U32(uint32_t(records.size()));
  for (const auto& [key, bytes] : records) {
    o.U8(uint8_t(key >> 32));
    o.U32(uint32_t(key));
    o.Text(bytes);
  }
  return o.bytes();
}

// Writes 2 + 4 + 3×8 = 30 bytes, which must stay equal to kVertexSize.
void PutVertex(Out& o, const VertexStruct* v) {
  o.U16(v->flags);
  o.U32(v->id);
  o.F64(v->x);
  o.F64(v->y);
  o.F64(v->z);
}

// The bytes of a graphic's record (below) without its vertices' and custom block's.
constexpr uint64_t kRecordSize = 79;
constexpr uint64_t kVertexSize = 30;

// Returns 0 when there is no custom block, and then both the length sum and PutRecord leave the
// block out.
std::size_t CustomSize(HGRAPHIC g) { return g->custom_properties ? DBAPIMemSize(g->custom_properties) : 0; }

// One graphic's record: its fields, matrix, reference point, custom block, vertices and the
// number of its children.
void PutRecord(Out& o, HGRAPHIC g, uint32_t children, StyleUse& styles) {
  o.U8(g->type);
  o.U32(g->flags);
  o.U32(g->regen_method);
  o.U32(g->id);
  o.I32(g->layer);
  o.U32(uint32_t(g->pen));
  o.U32(uint32_t(g->brush));
  o.U32(uint32_t(g->text_style));
  o.U32(uint32_t(g->style_3d));
  styles.Note(kPen, g->pen);
  styles.Note(kBrush, g->brush);
  styles.Note(kTextStyle, g->text_style);
  styles.Note(kStyle3D, g->style_3d);
  o.U32(g->style_word[0]);
  o.U32(g->style_word[1]);
  o.I32(g->blueprint_style);
  o.U16(g->type_state);
  o.U16(g->type_state2);
  for (uint32_t w : g->type_word) o.U32(w);
  // A presence byte, then the matrix values, which WriteTree counts as 128 bytes.
  o.U8(g->matrix ? 1 : 0);
  if (g->matrix)
    for (double v : g->matrix->m) o.F64(v);
  o.U8(g->reference_point ? 1 : 0);
  if (g->reference_point) PutVertex(o, g->reference_point);
  // The custom property block is kept as it is held, one block of bytes, but for its leading
  // pointer to the parsed section, which means nothing outside this process.
  if (std::size_t n = CustomSize(g)) {
    std::string block(static_cast<const char*>(g->custom_properties), n);
    // The min() keeps the zeroing inside a block that is shorter than a pointer.
    std::memset(block.data(), 0, std::min(block.size(), sizeof(void*)));
    o.Text(block);
  } else {
    // With no custom block, a zero word stands where the block's text would go.
    o.U32(0);
  }
  // The count is written before the walk, and the walk must return that many vertices or the chunk
  // length will not match.
  o.U32(g->vertex_count);
  DB_UINT_PTR pos = 0;
  for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL))
    PutVertex(o, v);
  // Each record's child count lets a reader rebuild the tree from the pre-order sequence.
  o.U32(children);
}

// A tree chunk: the role, then the graphics in pre-order. Its length is summed first over the
// records, then the records go out a megabyte at a time.
bool WriteTree(Writer& w, HGRAPHIC root, TreeRole role, StyleUse& styles, uint64_t* graphics) {
  std::vector<std::pair<HGRAPHIC, uint32_t>> order;  // graphic, number of children
  std::vector<HGRAPHIC> stack{root};
  // Starts at 1 for the role byte that opens the payload.
  uint64_t length = 1;
  while (!stack.empty()) {
    HGRAPHIC g = stack.back();
    stack.pop_back();
    std::size_t mark = stack.size();
    DB_UINT_PTR pos = 0;
    for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
      stack.push_back(c);
    // Children are pushed in order and then reversed, so the first child is popped next and the
    // walk is pre-order. For example, children A and B become [B, A] on the stack, and A comes out
    // first.
    std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
    order.emplace_back(g, uint32_t(stack.size() - mark));
    length += kRecordSize + (g->matrix ? 128 : 0) + (g->reference_point ? kVertexSize : 0) + CustomSize(g) +
              kVertexSize * g->vertex_count;
  }
  *graphics += order.size();
  return w.StreamedChunk(kTagTree, 1, length, [&](auto put) {
    Out o;
    // The threshold is 1 MiB. The extra 4 KiB gives room for the record that crosses it, though
    // one very large record can still go past.
    o.Reserve((1 << 20) + 4096);
    o.U8(role);
    for (const auto& [g, children] : order) {
      // Style use is noted here, during streaming, so the style records chunk can be built only
      // after every tree has been written.
      PutRecord(o, g, children, styles);
      if (o.bytes().size() >= (1 << 20)) {
        if (!put(o.bytes())) return false;
        o.bytes().clear();
      }
    }
    // Sends whatever is left after the last flush, which may be nothing.
    return put(o.bytes());
  });
}

}  // namespace

// The chunks go out in a fixed order: header, drawing settings, tables, line styles, brush styles,
// graphic trees, style records and end. The style records must follow the trees that note them.
Result Save(HGRAPHIC graphic, HDRAWING drawing, HAPP app, IStream* out) {
  Writer w(out);
  auto fail = [](const char* what) { return Result{kCannotWrite, std::string("the drawing could not be written: ") + what}; };
  if (!w.Header()) return fail("the header");
  if (!w.Chunk(kTagDrawing, 1, DrawingChunk(drawing))) return fail("the drawing settings");

  char prefix[64] = {};
  HTABLE defaults = DrawingGetTableEx(drawing, 0);
  if (defaults) {
    char name[512];
    TableGetName(defaults, name, sizeof name);
    std::string n = name;
    std::size_t cut = n.rfind("_Defaults_");
    // The prefix is the table-0 name up to its last "_Defaults_". For example, "Dwg1_Defaults_"
    // gives "Dwg1". With no match the prefix is empty, and snprintf cuts it to 63 characters.
    std::snprintf(prefix, sizeof prefix, "%s", n.substr(0, cut == std::string::npos ? 0 : cut).c_str());
  }
  for (int32_t slot = 0; slot < DB_DRAWING_TABLE_SLOTS; ++slot) {
    HTABLE t = DrawingGetTableEx(drawing, slot);
    if (!t) continue;
    BYTE kind = TableGetDataKind(t);
    // Only string and block tables are written as table chunks.
    if (kind != DB_TABLE_DATA_STRING && kind != DB_TABLE_DATA_BLOCK) continue;
    if (!w.Chunk(kTagTable, 1, TableChunk(t, uint32_t(slot), prefix))) return fail("a table");
  }
  if (HTABLE t = LineStyleGetHandle(drawing))
    if (!w.Chunk(kTagLineStyles, 1, LineStylesChunk(t))) return fail("the line styles");
  if (HTABLE t = BrushStyleGetHandle(drawing))
    if (!w.Chunk(kTagBrushStyles, 1, BrushStylesChunk(t))) return fail("the brush styles");

  StyleUse styles;
  uint64_t graphics = 0;
  std::vector<std::pair<HGRAPHIC, TreeRole>> trees;
  HGRAPHIC model = DrawingGetModelRoot(drawing), paper = DrawingGetPaperRoot(drawing);
  // Saving from the model or paper root writes both roots that exist. Any other graphic writes
  // only its own subtree.
  if (graphic == model || graphic == paper) {
    if (model) trees.emplace_back(model, kModelTree);
    if (paper) trees.emplace_back(paper, kPaperTree);
  } else {
    trees.emplace_back(graphic, kGraphicTree);
  }
  for (auto& [root, role] : trees)
    if (!WriteTree(w, root, role, styles, &graphics)) return fail("a graphic tree");
  if (!w.Chunk(kTagStyleRecords, 1, StyleChunk(app, styles))) return fail("the style records");
  Out end;
  // The count covers every chunk before this one, because Chunk increments it only while writing.
  end.U32(w.chunks());
  if (!w.Chunk(kTagEnd, 1, end.bytes())) return fail("the end");
  return Result{0, {}};
}

}  // namespace native
