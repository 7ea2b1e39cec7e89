// Seeds of the drawing file target: small drawings saved by the library's own filters, as DXF
// (selector 0) and in the native format (selector 1): lines, polylines, arcs, a group, and the
// same with graphics on other layers.
#include "seeds.h"

#include "fuzz_support.h"

#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include <cmath>
#include <string>

namespace {

// Makes a graphic from a flat list of coordinates taken in triples, so the list length must be a
// multiple of three. {0, 0, 0, 10, 5, 0} gives two vertices. Each vertex gets the next vertex ID
// from the drawing and keeps DB_VRT_FLAGS_NEW.
HGRAPHIC Shape(HDRAWING d, int type, const std::initializer_list<double>& xyz) {
  HGRAPHIC g = GraphicNewEx(d, 0, type, nullptr, 0);
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  for (auto it = xyz.begin(); it != xyz.end(); it += 3) {
    v.x = it[0], v.y = it[1], v.z = it[2];
    v.id = DrawingGetNextVertexID(d, 1);
    GraphicVertexAddEx(g, &v, 1, 1);
  }
  return g;
}

HDRAWING Drawing(bool layered) {
  HDRAWING d = AppDrawingNewEx(fuzz::Application(), 1, 0, 0, 1);
  // A new drawing may lack a model root, so one is created before graphics are added under it.
  if (!DrawingGetModelRoot(d)) DrawingCreateRootGraphic(d);
  HGRAPHIC root = DrawingGetModelRoot(d);
  HGRAPHIC line = Shape(d, DB_GRF_TYPE_GENERAL, {0, 0, 0, 10, 5, 0});
  // Five vertices whose first and last are equal; one vertex lies off the z = 0 plane.
  HGRAPHIC poly = Shape(d, DB_GRF_TYPE_GENERAL, {0, 0, 0, 4, 0, 0, 4, 3, 1.5, 0, 3, 0, 0, 0, 0});
  HGRAPHIC arc = Shape(d, DB_GRF_TYPE_ARC, {2, 2, 0, 3, 2, 0, 2, 3, 0});
  HGRAPHIC group = GraphicNewEx(d, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
  GraphicAdd(group, Shape(d, DB_GRF_TYPE_GENERAL, {-1, -1, 0, -2, -3, 0}));
  GraphicAdd(group, Shape(d, DB_GRF_TYPE_ARC, {0, 0, 0, 0.5, 0, 0, -0.5, 0, 0}));
  // Only the line and the arc move to layers 1 and 2; the polyline and the group keep the layer
  // they were made with.
  if (layered) {
    line->layer = 1;
    arc->layer = 2;
  }
  for (HGRAPHIC g : {line, poly, arc, group}) GraphicAdd(root, g);
  return d;
}

// The file extension selects the filter. The old scratch file is removed first, so the bytes read
// back come only from this save. The selector byte put in front is read by the target: even means
// DXF and odd means native.
std::string Saved(HDRAWING d, char selector, const char* ext) {
  const std::string path = fuzz::ScratchPath(std::string("seed") + ext);
  fuzz::RemoveScratchFiles(path);
  char error[512] = "";
  GraphicFileSaveEx(DrawingGetModelRoot(d), d, fuzz::Application(), path.c_str(), nullptr, error, sizeof error,
                    DB_FILTER_SELECT_EXTENSION, 0, nullptr);
  return std::string(1, selector) + fuzz::ReadScratchFile(path);
}

}  // namespace

FUZZ_SEEDS(drawing_file) {
  for (bool layered : {false, true}) {
    HDRAWING d = Drawing(layered);
    const std::string name = layered ? "layered" : "plain";
    seeds.Add(name + "-dxf", Saved(d, 0, ".dxf"));
    seeds.Add(name + "-native", Saved(d, 1, ".dbd"));
    // The drawing is removed from the application before it is disposed.
    AppDeleteDrawing(fuzz::Application(), d);
    DrawingDispose(&d);
  }
  // A selector byte with nothing after it, which makes an empty file for each reader.
  seeds.Add("empty-dxf", std::string(1, 0));
  seeds.Add("empty-native", std::string(1, 1));
}
