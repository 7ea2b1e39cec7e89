// Shape font files: reading the compiled form described in docs/shape_files.md and running a
// shape's definition bytes into strokes. Nothing here touches a drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace drawbase::tables {

struct ShapeDef {
  uint16_t number = 0;
  std::string name;            // as stored in the file (may be empty)
  std::vector<uint8_t> bytes;  // definition bytes, ending with the end code 0
};

struct ShapeFont {
  std::string description;      // the name of shape 0, when present
  int above = 0;                // font height above the base line (shape 0), 0 when unknown
  int below = 0;
  std::map<uint16_t, ShapeDef> shapes;  // without shape 0

  const ShapeDef* Find(uint16_t number) const;
  // By name, ignoring ASCII case; null when none.
  const ShapeDef* FindName(std::string_view name) const;
  // The factor that makes the font one unit high (1 / above), 1 without a height.
  double UnitScale() const { return above > 0 ? 1.0 / above : 1.0; }
};

// Parses a whole file image. False with a reason for anything malformed; nothing is kept then.
bool ParseShapeFont(const uint8_t* data, size_t size, ShapeFont* font, std::string* error);

// Reads the font file `font` of `folder`: the name must be a plain file name (no folder part,
// not "." or ".."); when no file has that name and it has no '.', "<name>.shx" is tried. Only
// regular files are read. Serialised by one process-wide lock.
bool ReadShapeFont(const std::string& folder, std::string_view font, ShapeFont* out, std::string* error);

// True for a font name that names a file of the fonts folder and nothing else.
bool IsPlainFontName(std::string_view font);

// Strokes of a shape: each point is reached with the pen down (`draw`) or moved to.
struct StrokePoint {
  double x, y;
  bool draw;
};
struct Strokes {
  std::vector<StrokePoint> points;
  double end_x = 0, end_y = 0;  // where the pen ends (the advance of a glyph)
};

// Runs a shape's definition from (x0, y0) with every length multiplied by `scale`, appending
// to `out`. False with a reason when the bytes are malformed (out then holds what was drawn).
bool RunShape(const ShapeFont& font, const ShapeDef& shape, double x0, double y0, double scale, Strokes* out,
              std::string* error);

}  // namespace drawbase::tables
