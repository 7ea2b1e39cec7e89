// Seeds of the shape font target: the fonts the tests use, and one of subshapes, arcs and
// displacements, made by the font image builder.
#include "seeds.h"

#include "common/shape_font_image.h"

#include <string>
#include <vector>

namespace {
std::string Bytes(const std::vector<uint8_t>& image) { return std::string(image.begin(), image.end()); }
}  // namespace

FUZZ_SEEDS(shape_font) {
  seeds.Add("symbols", Bytes(FontFile(SymbolFont())));
  seeds.Add("text", Bytes(FontFile(TextFont())));
  seeds.Add("arcs", Bytes(FontFile({{0, "arcs", {4, 0, 0, 0}},
                                    {1, "Q", {10, 2, 0x02, 0}},
                                    {2, "H", {12, 4, 0, 127, 0}},
                                    {3, "SUB", {7, 1, 8, 3, 0xFD, 7, 2, 0}},
                                    {4, "STACK", {3, 2, 5, 0x44, 6, 4, 2, 9, 1, 1, 0, 0, 0}}})));
}
