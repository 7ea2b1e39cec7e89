// Writing: an ASCII file of the R2000 layout (header, tables, the two layout blocks, entities,
// the root dictionary), built in a buffer that goes to the stream a megabyte at a time. Numbers
// are written in their shortest exact form, so a file read back gives the same coordinates.
#include "dxf_model.h"
#include "../shared/filter_text.h"

#include <drawbase/colour.h>
#include <drawbase/foundation.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace dxf {

using filtertext::Utf8;

namespace {

// Collects the output in a string and hands it to the stream only once at least a megabyte has
// built up, or at the end. Text and Hex may flush after writing, but Int and Real never do. Once a
// stream write fails, no later flush writes anything more.
class Out {
 public:
  explicit Out(IStream* stream) : stream_(stream) { buf_.reserve(kFlush + 4096); }

  void Code(int code) {
    char text[8];
    // The group code is right-aligned to three characters on its own line, so 8 becomes "  8" and
    // 330 becomes "330".
    int n = std::snprintf(text, sizeof text, "%3d\n", code);
    buf_.append(text, std::size_t(n));
  }
  void Text(int code, std::string_view value) {
    Code(code);
    // A value is one line: line breaks inside names cannot be written.
    for (char c : value) buf_.push_back(c == '\n' || c == '\r' ? ' ' : c);
    buf_.push_back('\n');
    // Each record written through this class ends with a Text or Hex call, so checking here is
    // enough to keep the buffer near kFlush.
    Flush(false);
  }
  void Int(int code, int64_t v) {
    Code(code);
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    buf_.append(text, end);
    buf_.push_back('\n');
  }
  void Real(int code, double v) {
    Code(code);
    char text[32];
    // to_chars with no format gives the shortest text that reads back to the same double.
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    buf_.append(text, end);
    // Readers expect a real number to look like one.
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'n' || c == 'i'; }) == end)
      buf_.append(".0");
    buf_.push_back('\n');
  }
  void Point(int code, double x, double y, double z) {
    Real(code, x);
    Real(code + 10, y);
    Real(code + 20, z);
  }
  void Hex(int code, uint64_t v) {
    Code(code);
    char text[24];
    // Handles are written in base 16 with upper-case digits, so 0x2a becomes "2A".
    auto [end, ec] = std::to_chars(text, text + sizeof text, v, 16);
    for (char* p = text; p < end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = char(*p - 32);
    buf_.append(text, end);
    buf_.push_back('\n');
    Flush(false);
  }
  // Handles are handed out in order from 0x20, one per table, record, block or entity, so no two
  // objects get the same handle.
  uint64_t Handle() { return next_handle_++; }
  uint64_t next_handle() const { return next_handle_; }

  bool Flush(bool all) {
    if (!ok_) return false;
    // Below the threshold a partial flush returns true without writing; Flush(true) writes
    // whatever is held.
    if (buf_.size() < kFlush && !all) return true;
    std::size_t done = 0;
    while (done < buf_.size()) {
      // Each write gets at most 1 GiB, so the count always fits the 32-bit size the stream call
      // takes.
      uint32_t n = uint32_t(std::min<std::size_t>(buf_.size() - done, 1u << 30));
      if (DbStreamWrite(stream_, buf_.data() + done, n, nullptr) != DB_S_OK) {
        ok_ = false;
        return false;
      }
      done += n;
    }
    buf_.clear();
    return true;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kFlush = 1 << 20;
  IStream* stream_;
  std::string buf_;
  // This is the first handle Out hands out.
  uint64_t next_handle_ = 0x20;
  bool ok_ = true;
};

struct LineStyleOut {
  std::string name;
  std::vector<double> items;
};

// The graphics to write, with each one's points after the matrices of its groups.
struct Gathered {
  struct Item {
    HGRAPHIC g;
    std::vector<Point> points;
    bool paper;
  };
  std::vector<Item> items;
  std::set<int32_t> layers{0};
  // The map is keyed by kind of graphic. Each entry holds how many were skipped and the first
  // reason given for that kind.
  std::map<std::string, std::pair<uint64_t, std::string>> skipped;
  void Skip(const std::string& kind, const std::string& why) {
    auto& s = skipped[kind];
    ++s.first;
    // Later reasons for the same kind are dropped, so the report shows one reason per kind.
    if (s.second.empty()) s.second = why;
  }
};

// The matrix is 16 doubles in row-major order, applied to a row vector, with the translation in
// elements 12 to 14. With no matrix, the point is returned unchanged.
Point Transform(const MatrixStruct* m, double x, double y, double z) {
  if (!m) return Point{x, y, z};
  const double* a = m->m;
  return Point{x * a[0] + y * a[4] + z * a[8] + a[12], x * a[1] + y * a[5] + z * a[9] + a[13],
               x * a[2] + y * a[6] + z * a[10] + a[14]};
}

// Computes out = a·b for 4×4 row-major matrices. With row vectors, a point is taken through a
// first and then through b.
void Multiply(const double* a, const double* b, double* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
}

// Gathers the drawable graphics under `root` in drawing order (depth first, a group's members
// in its place), so that what is drawn over what stays the same in the file.
void Gather(HGRAPHIC root, bool paper, Gathered* out) {
  // Each stack entry is a group being walked: its cursor into the child list, and the matrix built
  // up from the root down to it.
  struct Frame {
    HGRAPHIC g;
    bool has_matrix;
    MatrixStruct m;
    DB_UINT_PTR pos = 0;
    bool started = false;
  };
  std::vector<Frame> stack;
  // The root frame has no matrix, so points directly under it are taken as they stand.
  stack.push_back(Frame{root, false, {}});
  while (!stack.empty()) {
    Frame& f = stack.back();
    // The first visit to a frame calls GraphicFirst and every later visit calls GraphicNext. When
    // a group has no more children, it is popped and its parent carries on from its own cursor.
    HGRAPHIC c = f.started ? GraphicNext(f.g, &f.pos, 0, DB_GRF_MASK_ALL) : GraphicFirst(f.g, &f.pos, 0, DB_GRF_MASK_ALL);
    f.started = true;
    if (!c) {
      stack.pop_back();
      continue;
    }
    {
      // The matrix in force: the child's own after its groups'.
      Frame cf{c, f.has_matrix, f.m};
      if (c->matrix) {
        // The child's matrix is applied first, then the accumulated parents' matrix.
        if (f.has_matrix) Multiply(c->matrix->m, f.m.m, cf.m.m);
        else cf.m = *c->matrix;
        cf.has_matrix = true;
      }
      if (c->type == DB_GRF_TYPE_GROUP || c->type == DB_GRF_TYPE_CONTAINER) {
        // The push can reallocate the vector and leave `f` dangling. The next loop pass takes
        // stack.back() afresh.
        stack.push_back(cf);  // `f` is not used after this
        continue;
      }
      const MatrixStruct* m = cf.has_matrix ? &cf.m : nullptr;
      // A general graphic needs two or more vertices. An arc needs exactly three: centre, start
      // and end, which is the order Entity reads them in.
      bool drawable = (c->type == DB_GRF_TYPE_GENERAL && c->vertex_count >= 2) ||
                      (c->type == DB_GRF_TYPE_ARC && c->vertex_count == 3);
      if (!drawable) {
        switch (c->type) {
          case DB_GRF_TYPE_TEXT: out->Skip("text", "text content is not held by the database yet"); break;
          case DB_GRF_TYPE_INSERT: out->Skip("insert", "blocks are not held by the database yet"); break;
          case DB_GRF_TYPE_BLOCK: out->Skip("block", "blocks are not held by the database yet"); break;
          case DB_GRF_TYPE_GENERAL: out->Skip("graphic of fewer than two vertices", "nothing to draw"); break;
          case DB_GRF_TYPE_ARC: out->Skip("arc without centre, start and end", "not an arc this filter writes"); break;
          default: out->Skip("graphic of kind " + std::to_string(int(c->type)), "no DXF entity carries it"); break;
        }
        continue;
      }
      Gathered::Item item{c, {}, paper};
      item.points.reserve(c->vertex_count);
      DB_UINT_PTR vp = 0;
      for (HVERTEX v = GraphicVertexFirst(c, &vp, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(c, &vp, 0, DB_VRT_MASK_ALL))
        item.points.push_back(Transform(m, v->x, v->y, v->z));
      // A negative layer is recorded as layer 0, the same way LayerOf maps it.
      out->layers.insert(c->layer < 0 ? 0 : c->layer);
      out->items.push_back(std::move(item));
    }
  }
}

// A layer as a LAYER record carries it: the name, the colour index (negative: the layer is
// off), the flags (1 frozen, 4 locked) and the line type's name.
struct LayerOut {
  std::string name;
  int32_t colour = 7;
  int32_t flags = 0;
  std::string line_type = "Continuous";
};

// DXF names are one line of text without the characters the format reserves; others become '_'.
std::string DxfName(std::string name) {
  // Any control character, line breaks included, and any reserved character becomes '_'. For
  // example "a/b" becomes "a_b".
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>/\\\":;?*|=`", c)) c = '_';
  return name;
}

// The drawing's layer `id`: its name and state from the layer table; layer 0 ("no layer") and
// a layer the table does not hold (a drawing without one) keep the number as the name, with
// "0" for 0.
LayerOut DescribeLayer(HDRAWING d, int32_t id) {
  LayerOut out;
  LONG type = 1;
  WCHAR w[512] = {};
  // A name the table cannot give (the call returns 0 or less) leaves every field at its default.
  if (id > 0 && LayerGetName(d, DWORD(id), w, 512) > 0) {
    out.name = DxfName(Utf8(w));
    LONG colour = LayerGetColor(d, DWORD(id));
    // Only a colour whose top byte is 0xFF and whose low byte is not zero is taken as an index.
    // For example, 0xFF000003 gives 3, and any other colour keeps 7.
    if ((DWORD(colour) & 0xFFFFFF00u) == 0xFF000000u && (colour & 0xFF) != 0) out.colour = int32_t(colour & 0xFF);
    if (!LayerGetVisible(d, DWORD(id))) out.colour = -out.colour;
    out.flags = (LayerGetFrozen(d, DWORD(id)) ? 1 : 0) | (LayerGetReadOnly(d, DWORD(id)) ? 4 : 0);
    type = LayerGetType(d, DWORD(id));
  }
  // An id the table does not name is written as its number, so layer 12 becomes "12".
  if (out.name.empty()) out.name = id <= 0 ? "0" : std::to_string(id);
  // A layer draws with its line style; one the table does not hold with style 1, as a new
  // layer does (so that the file reads back to the same names).
  WCHAR style[DB_LS_NAME_SIZE + 1] = {};
  // A layer the table does not hold keeps type 1. A style that has no name there leaves
  // "Continuous".
  if (HTABLE ls = LineStyleGetHandle(d); ls && type > 0 && LineStyleGetName(ls, type, style, DB_LS_NAME_SIZE + 1) > 0)
    out.line_type = Utf8(style);
  return out;
}

bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class Writer {
 public:
  Writer(IStream* stream, HDRAWING d, HAPP app) : o_(stream), d_(d), app_(app) {}

  void Header(int32_t units) {
    Section("HEADER");
    Var("$ACADVER");
    // The version and code page written here are fixed and do not depend on the drawing.
    o_.Text(1, "AC1015");
    Var("$DWGCODEPAGE");
    o_.Text(3, "ANSI_1252");
    Var("$INSUNITS");
    o_.Int(70, units);
    Var("$HANDSEED");
    // $HANDSEED is written as a fixed value, not taken from the handles actually handed out.
    o_.Hex(5, 0xFFFFFFF);
    End();
    Section("CLASSES");
    End();
  }

  void Tables(const std::vector<LineStyleOut>& styles, const std::set<int32_t>& layers) {
    Section("TABLES");
    uint64_t t = Table("VPORT", 0);
    EndTab();
    (void)t;
    // ByBlock and ByLayer are always written. Continuous is written only when no drawing style is
    // already named that, ignoring case.
    t = Table("LTYPE", int(styles.size() + 3));
    LineType(t, "ByBlock", {});
    LineType(t, "ByLayer", {});
    bool has_continuous = false;
    for (const LineStyleOut& s : styles) has_continuous |= Upper(s.name) == "CONTINUOUS";
    if (!has_continuous) LineType(t, "Continuous", {});
    for (const LineStyleOut& s : styles) LineType(t, s.name, s.items);
    EndTab();
    // One record per name (layer 0 and the table's layer "0" are the same DXF layer), "0" first.
    std::vector<LayerOut> records;
    std::set<std::string> seen;
    for (int32_t l : layers) {
      // Every layer id gets a name in layer_names_, even one whose name is a duplicate, so
      // entities on either id find it.
      LayerOut out = DescribeLayer(d_, l);
      layer_names_[l] = out.name;
      // Names are compared in upper case, so "Walls" and "WALLS" give a single LAYER record. The
      // first id in ascending order supplies that record's state.
      if (seen.insert(Upper(out.name)).second) records.push_back(std::move(out));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const LayerOut& a, const LayerOut& b) { return a.name == "0" && b.name != "0"; });
    t = Table("LAYER", int(records.size()));
    for (const LayerOut& l : records) {
      Record("LAYER", t, "AcDbLayerTableRecord");
      o_.Text(2, l.name);
      o_.Int(70, l.flags);
      o_.Int(62, l.colour);
      o_.Text(6, l.line_type);
    }
    EndTab();
    t = Table("STYLE", 1);
    Record("STYLE", t, "AcDbTextStyleTableRecord");
    o_.Text(2, "Standard");
    o_.Int(70, 0);
    o_.Real(40, 0);
    o_.Real(41, 1);
    o_.Real(50, 0);
    o_.Int(71, 0);
    o_.Real(42, 2.5);
    o_.Text(3, "txt");
    o_.Text(4, "");
    EndTab();
    for (const char* name : {"VIEW", "UCS"}) {
      Table(name, 0);
      EndTab();
    }
    t = Table("APPID", 1);
    Record("APPID", t, "AcDbRegAppTableRecord");
    o_.Text(2, "ACAD");
    o_.Int(70, 0);
    EndTab();
    t = Table("DIMSTYLE", 0);
    o_.Text(100, "AcDbDimStyleTable");
    EndTab();
    t = Table("BLOCK_RECORD", 2);
    // The two block record handles are kept because blocks and entities must name their owner. So
    // Tables has to run before Blocks and Entities.
    model_record_ = Record("BLOCK_RECORD", t, "AcDbBlockTableRecord");
    o_.Text(2, "*Model_Space");
    paper_record_ = Record("BLOCK_RECORD", t, "AcDbBlockTableRecord");
    o_.Text(2, "*Paper_Space");
    EndTab();
    End();
  }

  void Blocks() {
    Section("BLOCKS");
    for (int k = 0; k < 2; ++k) {
      // The first pass writes model space and the second writes paper space. Items in paper space
      // also carry group 67 = 1.
      uint64_t owner = k ? paper_record_ : model_record_;
      const char* name = k ? "*Paper_Space" : "*Model_Space";
      auto head = [&](const char* kind) {
        o_.Text(0, kind);
        o_.Hex(5, o_.Handle());
        o_.Hex(330, owner);
        o_.Text(100, "AcDbEntity");
        if (k) o_.Int(67, 1);
        o_.Text(8, "0");
      };
      head("BLOCK");
      o_.Text(100, "AcDbBlockBegin");
      o_.Text(2, name);
      o_.Int(70, 0);
      o_.Point(10, 0, 0, 0);
      o_.Text(3, name);
      o_.Text(1, "");
      head("ENDBLK");
      o_.Text(100, "AcDbBlockEnd");
    }
    End();
  }

  void Entities(const Gathered& g) {
    Section("ENTITIES");
    for (const Gathered::Item& item : g.items) Entity(item);
    End();
  }

  void Objects() {
    Section("OBJECTS");
    // Both handles are taken before anything is written, because the root dictionary refers to the
    // group dictionary that follows it.
    uint64_t root = o_.Handle(), groups = o_.Handle();
    o_.Text(0, "DICTIONARY");
    o_.Hex(5, root);
    // Owner handle 0 marks the root dictionary as owned by nothing.
    o_.Hex(330, 0);
    o_.Text(100, "AcDbDictionary");
    o_.Int(281, 1);
    o_.Text(3, "ACAD_GROUP");
    o_.Hex(350, groups);
    o_.Text(0, "DICTIONARY");
    o_.Hex(5, groups);
    o_.Hex(330, root);
    o_.Text(100, "AcDbDictionary");
    o_.Int(281, 1);
    End();
    // The end-of-file marker is buffered like everything else and reaches the stream only through
    // Finish.
    o_.Text(0, "EOF");
  }

  // Writes out whatever is still in the buffer. It returns false if this write or any earlier one
  // failed.
  bool Finish() { return o_.Flush(true); }
  bool ok() const { return o_.ok(); }
  uint64_t handles() const { return o_.next_handle(); }

 private:
  // Only ASCII letters are upper-cased; bytes of UTF-8 sequences are left as they are.
  static std::string Upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  }
  void Section(const char* name) {
    o_.Text(0, "SECTION");
    o_.Text(2, name);
  }
  void End() { o_.Text(0, "ENDSEC"); }
  void Var(const char* name) { o_.Text(9, name); }
  // `count` is written as the table's maximum-entries value (group 70); the records then follow up
  // to ENDTAB.
  uint64_t Table(const char* name, int count) {
    uint64_t h = o_.Handle();
    o_.Text(0, "TABLE");
    o_.Text(2, name);
    o_.Hex(5, h);
    o_.Hex(330, 0);
    o_.Text(100, "AcDbSymbolTable");
    // The count is written before the records and is not checked against how many follow.
    o_.Int(70, count);
    return h;
  }
  void EndTab() { o_.Text(0, "ENDTAB"); }
  uint64_t Record(const char* kind, uint64_t table, const char* subclass) {
    uint64_t h = o_.Handle();
    o_.Text(0, kind);
    o_.Hex(5, h);
    o_.Hex(330, table);
    o_.Text(100, "AcDbSymbolTableRecord");
    o_.Text(100, subclass);
    return h;
  }
  void LineType(uint64_t table, const std::string& name, const std::vector<double>& items) {
    Record("LTYPE", table, "AcDbLinetypeTableRecord");
    o_.Text(2, name);
    o_.Int(70, 0);
    o_.Text(3, "");
    o_.Int(72, 65);
    o_.Int(73, int64_t(items.size()));
    double length = 0;
    // The pattern length is the sum of absolute item lengths, so items {5, -2, 0} give 7.
    for (double v : items) length += std::fabs(v);
    o_.Real(40, length);
    for (double v : items) {
      // Each item is written as a simple element with group 74 = 0.
      o_.Real(49, v);
      o_.Int(74, 0);
    }
  }

  // The DXF name of a graphic's layer (every layer in use was named by Tables).
  const std::string& LayerOf(int32_t layer) {
    auto it = layer_names_.find(layer < 0 ? 0 : layer);
    // An id that Tables did not name is described here and cached under that id.
    if (it == layer_names_.end()) it = layer_names_.emplace(layer, DescribeLayer(d_, layer).name).first;
    return it->second;
  }

  std::string LineTypeOf(HGRAPHIC g) {
    // A graphic with no pen gets no group 6, so its entity draws with its layer's line type.
    if (!g->pen) return {};
    auto it = pen_names_.find(g->pen);
    if (it != pen_names_.end()) return it->second;
    std::string name;
    HTABLE pens = AppGetTableEx(app_, 4);
    // The pen's data is read from table 4 of the application.
    const auto* pen = pens ? static_cast<const DbPenStyle*>(TableEntryGetData(pens, DWORD(g->pen), nullptr)) : nullptr;
    HTABLE ls = LineStyleGetHandle(d_);
    // A pen that cannot be found, or that has no line style, gives an empty name, so no group 6 is
    // written.
    if (pen && ls && pen->lineStyle > 0) {
      WCHAR w[DB_LS_NAME_SIZE + 1] = {};
      LineStyleGetName(ls, pen->lineStyle, w, DB_LS_NAME_SIZE + 1);
      name = Utf8(w);
    }
    // Empty results are cached too, so each pen is looked up only once per file.
    pen_names_[g->pen] = name;
    return name;
  }

  void Entity(const Gathered::Item& item) {
    HGRAPHIC g = item.g;
    const std::vector<Point>& p = item.points;
    std::string line_type = LineTypeOf(g);
    auto common = [&](const char* kind, const char* subclass) {
      o_.Text(0, kind);
      o_.Hex(5, o_.Handle());
      // An entity's owner is the block record of the space it came from.
      o_.Hex(330, item.paper ? paper_record_ : model_record_);
      o_.Text(100, "AcDbEntity");
      if (item.paper) o_.Int(67, 1);
      o_.Text(8, LayerOf(g->layer));
      if (!line_type.empty()) o_.Text(6, line_type);
      o_.Text(100, subclass);
    };
    if (g->type == DB_GRF_TYPE_ARC) {
      const Point &c = p[0], &s = p[1], &e = p[2];
      // The radius is measured from the centre to the start point in x and y only. The end point
      // is used only for its angle.
      double r = std::hypot(s.x - c.x, s.y - c.y);
      // A start point exactly equal to the end point means a full turn, which is written as a
      // CIRCLE.
      if (Same(s, e)) {
        common("CIRCLE", "AcDbCircle");
        o_.Point(10, c.x, c.y, c.z);
        o_.Real(40, r);
      } else {
        common("ARC", "AcDbCircle");
        o_.Point(10, c.x, c.y, c.z);
        o_.Real(40, r);
        o_.Text(100, "AcDbArc");
        // The angles are in degrees within [0, 360). A start at (c.x, c.y − 1) gives atan2 = −90°,
        // which is written as 270.
        o_.Real(50, Degrees(std::atan2(s.y - c.y, s.x - c.x)));
        o_.Real(51, Degrees(std::atan2(e.y - c.y, e.x - c.x)));
      }
      return;
    }
    if (p.size() == 2) {
      common("LINE", "AcDbLine");
      o_.Point(10, p[0].x, p[0].y, p[0].z);
      o_.Point(11, p[1].x, p[1].y, p[1].z);
      return;
    }
    // A polyline that ends where it starts is written closed.
    bool closed = p.size() >= 4 && Same(p.front(), p.back());
    std::size_t n = closed ? p.size() - 1 : p.size();
    // The test covers every point, the dropped closing point included. All of them must share the
    // first point's z for the 2-D form to be used.
    bool flat = std::all_of(p.begin(), p.end(), [&](const Point& q) { return q.z == p[0].z; });
    if (flat) {
      common("LWPOLYLINE", "AcDbPolyline");
      o_.Int(90, int64_t(n));
      o_.Int(70, closed ? 1 : 0);
      // The elevation is written only when it is not zero, because 0 is what a reader assumes when
      // it is missing.
      if (p[0].z != 0) o_.Real(38, p[0].z);
      for (std::size_t i = 0; i < n; ++i) {
        o_.Real(10, p[i].x);
        o_.Real(20, p[i].y);
      }
      return;
    }
    common("POLYLINE", "AcDb3dPolyline");
    o_.Int(66, 1);
    o_.Point(10, 0, 0, 0);
    // Flag 8 marks a 3-D polyline, and 1 is added when it is closed.
    o_.Int(70, 8 | (closed ? 1 : 0));
    for (std::size_t i = 0; i < n; ++i) {
      o_.Text(0, "VERTEX");
      o_.Hex(5, o_.Handle());
      o_.Hex(330, item.paper ? paper_record_ : model_record_);
      o_.Text(100, "AcDbEntity");
      o_.Text(8, LayerOf(g->layer));
      o_.Text(100, "AcDbVertex");
      o_.Text(100, "AcDb3dPolylineVertex");
      o_.Point(10, p[i].x, p[i].y, p[i].z);
      // Flag 32 marks each vertex as a 3-D polyline vertex.
      o_.Int(70, 32);
    }
    // SEQEND closes the vertex list that group 66 = 1 opened.
    o_.Text(0, "SEQEND");
    o_.Hex(5, o_.Handle());
    o_.Hex(330, item.paper ? paper_record_ : model_record_);
    o_.Text(100, "AcDbEntity");
    o_.Text(8, LayerOf(g->layer));
  }

  static double Degrees(double radians) {
    double d = radians * 180 / M_PI;
    // Negative results of atan2 are moved up by a full turn, so −180 becomes 180.
    return d < 0 ? d + 360 : d;
  }

  Out o_;
  HDRAWING d_;
  HAPP app_;
  uint64_t model_record_ = 0, paper_record_ = 0;
  std::unordered_map<DB_UINT_PTR, std::string> pen_names_;
  // Maps each layer id to the DXF name its entities are written on. Tables fills this map.
  std::unordered_map<int32_t, std::string> layer_names_;
};

}  // namespace

Result Save(HGRAPHIC graphic, HDRAWING drawing, HAPP app, IStream* out) {
  Gathered g;
  HGRAPHIC model = DrawingGetModelRoot(drawing), paper = DrawingGetPaperRoot(drawing);
  // A null graphic or either root saves the whole drawing: model space first, then paper space.
  // Any other graphic is saved alone into model space.
  bool whole = graphic == model || graphic == paper || !graphic;
  if (whole) {
    if (model) Gather(model, false, &g);
    if (paper) Gather(paper, true, &g);
  } else {
    Gather(graphic, false, &g);
  }
  std::vector<LineStyleOut> styles;
  if (HTABLE ls = LineStyleGetHandle(drawing)) {
    DWORD cursor = 0;
    for (DWORD id = TableEntryFirst(ls, &cursor); id; id = TableEntryNext(ls, &cursor)) {
      WCHAR name[DB_LS_NAME_SIZE + 1] = {};
      LineStyleGetName(ls, LONG(id), name, DB_LS_NAME_SIZE + 1);
      double items[DB_LS_MAX_ITEMS] = {};
      LONG n = LineStyleGetPattern(ls, LONG(id), items);
      // A pattern count outside 0..DB_LS_MAX_ITEMS is clamped, so a negative count from the call
      // gives an empty pattern.
      LineStyleOut s{Utf8(name), std::vector<double>(items, items + std::max<LONG>(0, std::min<LONG>(n, DB_LS_MAX_ITEMS)))};
      // Styles with no name are left out, so they get no LTYPE record.
      if (!s.name.empty()) styles.push_back(std::move(s));
    }
  }
  int32_t units = 0;
  // If there is no table of defaults, the units code stays 0.
  if (HTABLE defaults = DrawingGetTableEx(drawing, 0)) units = UnitCodeFor(UnitsGetLinearUnitInMm(defaults));

  // Tables must run before Blocks and Entities because they use the records and layer names it
  // sets up. Each section is written in file order.
  Writer w(out, drawing, app);
  w.Header(units);
  w.Tables(styles, g.layers);
  w.Blocks();
  w.Entities(g);
  w.Objects();
  // Nothing is reported as skipped unless the whole file was written.
  if (!w.Finish()) return Result{kCannotWrite, "the DXF file could not be written"};
  ReportSkipped("writing", g.skipped);
  return Result{};
}

}  // namespace dxf
