// The DXF filter: ASCII drawing-exchange files read into the drawing and written from it. A
// file is first parsed whole into the plain records below; the drawing changes only when the
// whole file reads. docs/dxf.md says which entities and tables map to which graphics.
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/storage.h>

#include "../shared/filter_io.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dxf {

using filterio::Result;
using filterio::kCannotOpen;
using filterio::kDamaged;
using filterio::kCannotWrite;
using filterio::kNoMemory;
using filterio::kBadTarget;
inline constexpr int32_t kNotDxf = filterio::kNotThisFormat;

struct Point {
  double x = 0, y = 0, z = 0;
};

struct LineType {
  std::string name, description;
  std::vector<double> items;  // dash > 0, gap < 0, dot 0
};

struct Layer {
  std::string name;
  int32_t colour = 7;
  std::string line_type;
  int32_t flags = 0;
};

enum class Kind : uint8_t { kLine, kArc, kCircle, kPolyline };

struct Entity {
  Kind kind = Kind::kLine;
  uint32_t layer = 0;      // index into File::layers
  int32_t line_type = -1;  // index into File::line_types, -1 by layer
  bool closed = false;
  bool paper = false;  // in paper space
  double radius = 0, start_angle = 0, end_angle = 0;  // arcs and circles, degrees
  std::vector<Point> points;                          // line ends, polyline vertices, arc centre
};

struct File {
  int32_t units = -1;  // the header's unit code, -1 when absent
  std::vector<Layer> layers;
  std::vector<LineType> line_types;
  std::vector<Entity> entities;
  // What could not be carried over, by kind: the count and why.
  std::map<std::string, std::pair<uint64_t, std::string>> skipped;
  void Skip(const std::string& kind, const std::string& why) {
    auto& s = skipped[kind];
    ++s.first;
    if (s.second.empty()) s.second = why;
  }
};

// True for the binary form, whose 22-byte sentinel ends in "Binary DXF", CR, LF, 0x1A, 0.
inline bool IsBinary(std::string_view head) {
  return head.size() >= 22 && head.substr(8, 14) == std::string_view("Binary DXF\r\n\x1a\0", 14);
}

// Parses a whole ASCII file. A damaged file gives kDamaged with the line it failed at.
Result Parse(std::string_view text, File* file);
// Puts a parsed file into the drawing (graphics under `graphic`, or the model root).
Result Apply(const File& file, HGRAPHIC graphic, HDRAWING drawing, HAPP app);
// Writes the tree of `graphic` (a root: the model space) of the drawing as a DXF file.
Result Save(HGRAPHIC graphic, HDRAWING drawing, HAPP app, IStream* out);
// One summary line per skipped kind, on standard error ("dxf: ..."), so nothing is dropped
// silently.
void ReportSkipped(const char* verb, const std::map<std::string, std::pair<uint64_t, std::string>>& skipped);

// Header unit codes and the length of their unit in millimetres (0: unitless).
double UnitInMm(int32_t code);
int32_t UnitCodeFor(double mm);
// The names the drawing's unit table knows for header unit codes (null: none).
const char* UnitName(int32_t code);

}  // namespace dxf
