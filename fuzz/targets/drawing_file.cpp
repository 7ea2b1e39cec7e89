// The file filters reading a drawing file they did not write: the DXF reader (selector byte even)
// or the native compound-file reader (odd); the rest of the input is the file.
//
// Properties:
//   - opening never crashes and either succeeds or fails with an error text;
//   - a failed open leaves the drawing as it was (an empty model space stays empty);
//   - a drawing that opened saves in the same format, and the saved file opens again to the
//     same graphics: the same kinds in the same order with the same vertices (DXF: to 1e-9 of
//     the drawing's size, since arcs come back through sines and cosines), and saving that
//     gives the same file again, byte for byte, for the native format.
#include "fuzz_support.h"

#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Leaf {
  uint32_t type;
  std::vector<double> xyz;
};

// Every graphic below the root in tree order, with its vertices.
std::vector<Leaf> Graphics(HGRAPHIC root, bool groups) {
  std::vector<Leaf> out;
  std::vector<HGRAPHIC> stack{root};
  while (!stack.empty()) {
    HGRAPHIC g = stack.back();
    stack.pop_back();
    if (g != root && (groups || (g->type != DB_GRF_TYPE_GROUP && g->type != DB_GRF_TYPE_CONTAINER))) {
      Leaf leaf{g->type, {}};
      DB_UINT_PTR pos = 0;
      for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL))
        leaf.xyz.insert(leaf.xyz.end(), {v->x, v->y, v->z});
      out.push_back(std::move(leaf));
    }
    std::size_t mark = stack.size();
    DB_UINT_PTR pos = 0;
    for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
      stack.push_back(c);
    std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
  }
  return out;
}

// Empty when the two lists agree, else what differs first.
std::string Compare(const std::vector<Leaf>& a, const std::vector<Leaf>& b, double tolerance) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " graphics, then " + std::to_string(b.size());
  double size = 1;
  for (const Leaf& l : a)
    for (double v : l.xyz)
      if (std::isfinite(v)) size = std::max(size, std::fabs(v));
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].xyz.size() != b[i].xyz.size())
      return "graphic " + std::to_string(i) + " changed its kind or its vertex count";
    for (std::size_t k = 0; k < a[i].xyz.size(); ++k) {
      double x = a[i].xyz[k], y = b[i].xyz[k];
      if (!(x == y || std::fabs(x - y) <= tolerance * size))
        return "graphic " + std::to_string(i) + " coordinate " + std::to_string(k) + ": " + std::to_string(x) +
               " then " + std::to_string(y);
    }
  }
  return "";
}

HDRAWING NewDrawing() {
  HDRAWING d = AppDrawingNewEx(fuzz::Application(), 1, 0, 0, 1);
  FUZZ_CHECK(d != nullptr, "no drawing could be made");
  if (!DrawingGetModelRoot(d)) DrawingCreateRootGraphic(d);
  FUZZ_CHECK(DrawingGetModelRoot(d) != nullptr, "the drawing has no model space");
  return d;
}

int Open(HDRAWING d, const std::string& path, std::string* error) {
  char text[1024] = "";
  int rc = GraphicFileOpenEx(nullptr, d, fuzz::Application(), path.c_str(), nullptr, text, sizeof text,
                             DB_FILTER_SELECT_EXTENSION, 0, 0);
  *error = text;
  return rc;
}

void Save(HDRAWING d, const std::string& path) {
  char text[1024] = "";
  fuzz::RemoveScratchFiles(path);
  int rc = GraphicFileSaveEx(DrawingGetModelRoot(d), d, fuzz::Application(), path.c_str(), nullptr, text,
                             sizeof text, DB_FILTER_SELECT_EXTENSION, 0, nullptr);
  FUZZ_CHECK(rc == 1, "a drawing that opened does not save: " + std::string(text));
}

void Dispose(HDRAWING d) {
  AppDeleteDrawing(fuzz::Application(), d);
  DrawingDispose(&d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const bool dxf = (input.Byte() & 1) == 0;
  const std::string file = input.Rest();
  const std::string ext = dxf ? ".dxf" : ".dbd";
  const std::string in = fuzz::ScratchPath("in" + ext), out = fuzz::ScratchPath("out" + ext),
                    again = fuzz::ScratchPath("again" + ext);
  fuzz::WriteScratchFile(in, reinterpret_cast<const uint8_t*>(file.data()), file.size());

  HDRAWING first = NewDrawing();
  std::string error;
  if (Open(first, in, &error) != 1) {
    FUZZ_CHECK(!error.empty(), "a failed open gives no error text");
    FUZZ_CHECK(Graphics(DrawingGetModelRoot(first), true).empty(), "a failed open left graphics in the drawing");
    Dispose(first);
    return 0;
  }
  Save(first, out);
  HDRAWING second = NewDrawing();
  FUZZ_CHECK(Open(second, out, &error) == 1, "the saved file does not open: " + error);
  // DXF keeps no groups (their members stand in their place) and writes arcs as centre, radius
  // and angles; the native format keeps the tree exactly.
  std::string diff = Compare(Graphics(DrawingGetModelRoot(first), !dxf), Graphics(DrawingGetModelRoot(second), !dxf),
                             dxf ? 1e-9 : 0.0);
  FUZZ_CHECK(diff.empty(), "the saved file opens to other graphics: " + diff);
  if (!dxf) {
    Save(second, again);
    FUZZ_CHECK(fuzz::ReadScratchFile(out) == fuzz::ReadScratchFile(again), "saving the reopened drawing gives another file");
  }
  Dispose(second);
  Dispose(first);
  return 0;
}
