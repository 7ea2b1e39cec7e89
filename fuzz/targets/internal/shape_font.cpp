// The shape font reader parsing a font file it did not write, and every shape of a font it
// read run into strokes.
//
// Properties:
//   - a file that does not parse gives a reason and leaves the font it was asked to fill as it
//     was;
//   - a file that parses gives shapes whose definitions end with the end code; running any of
//     them either gives a reason or finite strokes; a failure never reads outside the file.
#include "fuzz_support.h"

#include "tables/shape_file.h"

#include <cmath>
#include <string>

using drawbase::tables::ParseShapeFont;
using drawbase::tables::RunShape;
using drawbase::tables::ShapeDef;
using drawbase::tables::ShapeFont;
using drawbase::tables::Strokes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShapeFont font;
  font.description = "untouched";
  font.above = 7;
  std::string error;
  if (!ParseShapeFont(data, size, &font, &error)) {
    FUZZ_CHECK(!error.empty(), "a failed parse gives no reason");
    FUZZ_CHECK(font.description == "untouched" && font.above == 7 && font.shapes.empty(),
               "a failed parse changed the font");
    return 0;
  }
  FUZZ_CHECK(std::isfinite(font.UnitScale()) && font.UnitScale() > 0, "the font's scale");
  for (const auto& [number, shape] : font.shapes) {
    FUZZ_CHECK(number != 0 && number == shape.number, "shape " + std::to_string(number) + " under another number");
    FUZZ_CHECK(!shape.bytes.empty() && shape.bytes.back() == 0, "shape " + std::to_string(number) + " has no end");
    Strokes strokes;
    std::string why;
    if (!RunShape(font, shape, 0, 0, font.UnitScale(), &strokes, &why)) {
      FUZZ_CHECK(!why.empty(), "a failed run gives no reason");
      continue;
    }
    for (const auto& p : strokes.points)
      FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y), "shape " + std::to_string(number) + " strokes to infinity");
    FUZZ_CHECK(std::isfinite(strokes.end_x) && std::isfinite(strokes.end_y), "the pen ends at infinity");
  }
  return 0;
}
