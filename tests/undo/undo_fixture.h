// An application with one drawing for the undo tests, and a snapshot of what undo must put
// back: every graphic of the model tree (type, identifier, normal state, vertices, matrix) with
// its place in the tree, what the identifier maps answer for each identifier, and the layer
// and line-style tables entry by entry.
#pragma once

#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/undo.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace undotest {

inline std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct TestApp {
  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  explicit TestApp(const std::string& profile) {
    std::u16string p = W(profile);
    app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"UndoTest", 0, 0, nullptr);
    if (app) drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
    if (drawing && !DrawingGetModelRoot(drawing)) DrawingCreateRootGraphic(drawing);
  }
  ~TestApp() { AppDispose(&app); }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;
  HGRAPHIC root() const { return DrawingGetModelRoot(drawing); }
};

// A graphic with `n` vertices at (x + i, y, 0), not yet in a tree.
inline HGRAPHIC NewLine(AppStruct* app, double x, double y, int n = 2) {
  HGRAPHIC g = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  for (int i = 0; i < n; ++i) {
    VertexStruct v{};
    v.x = x + i;
    v.y = y;
    GraphicVertexAdd(g, &v);
  }
  return g;
}

inline constexpr uint32_t kAllChildren = 0xFE7E27FF;

inline void DumpTree(std::ostringstream& out, HDRAWING d, HGRAPHIC parent, int depth) {
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC g = GraphicFirst(parent, &pos, 0, kAllChildren); g; g = GraphicNext(parent, &pos, 0, kAllChildren)) {
    uint32_t id = GraphicGetID(g);
    out << std::string(size_t(depth) * 2, ' ') << "graphic " << static_cast<const void*>(g) << " type "
        << GraphicGetType(g) << " id " << id << " flags " << (prGraphicGetFlags(g) & 0x9u);
    out << " map " << static_cast<const void*>(DrawingMapGetGraphic(d, id)) << "x"
        << DrawingMapGetGraphicCopiesCount(d, id);
    if (HMATRIX m = GraphicGetMatrix(g)) {
      out << " matrix";
      for (double v : m->m) out << ' ' << v;
    }
    out << "\n";
    DB_UINT_PTR vp = 0;
    for (HVERTEX v = GraphicVertexFirst(g, &vp, 0, uint32_t(-1)); v; v = GraphicVertexNext(g, &vp, 0, uint32_t(-1)))
      out << std::string(size_t(depth) * 2 + 2, ' ') << "vertex " << VertexGetID(v) << " " << v->x << " " << v->y
          << " " << v->z << "\n";
    DumpTree(out, d, g, depth + 1);
  }
}

inline void DumpTable(std::ostringstream& out, const char* label, HTABLE t, size_t record_size) {
  out << "table " << label << "\n";
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    char name[512] = {};
    TableEntryGetName(t, id, name, sizeof name);
    BOOL wide = 0;
    const auto* data = static_cast<const unsigned char*>(TableEntryGetData(t, id, &wide));
    out << "  " << id << " '" << name << "' " << wide << " :";
    // The record's own bytes (the allocator may round a block up: the slack is not data).
    size_t n = data ? std::min(DBAPIMemSize(data), record_size) : 0;
    for (size_t i = 0; i < n; ++i) out << ' ' << int(data[i]);
    out << "\n";
  }
}

// Everything undo must put back, as text (a difference shows where it is).
inline std::string Snapshot(HDRAWING d) {
  std::ostringstream out;
  out << "model\n";
  DumpTree(out, d, DrawingGetModelRoot(d), 1);
  DumpTable(out, "layers", LayerGetHandle(d), LayerDataSize());
  DumpTable(out, "line styles", LineStyleGetHandle(d), LineStyleDataSize());
  return out.str();
}

// Counts the deliveries of `code` on `object` while it lives.
struct CodeCounter {
  const void* object;
  void** cookies;
  int count = 0;
  int reversed = 0;
  CodeCounter(const void* obj, DWORD code) : object(obj) {
    cookies = NotifyEngineAdviseDbNotify(obj, &Callback, reinterpret_cast<DB_UINT_PTR>(this), 1, code);
    code_ = code;
  }
  ~CodeCounter() { NotifyEngineUnadviseDbNotify(object, cookies, nullptr, 1, code_); }
  static LONG Callback(DWORD, DB_UINT_PTR user, DWORD, DbnfParam*, WORD flags) {
    auto* self = reinterpret_cast<CodeCounter*>(user);
    ++self->count;
    if (flags & NFF_REVERSE) ++self->reversed;
    return 0;
  }

 private:
  DWORD code_ = 0;
};

}  // namespace undotest
