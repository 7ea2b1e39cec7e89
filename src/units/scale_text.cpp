// Scale texts: "1 : 100", "10 mm = 1 m", 1" = 4'-0".
#include <drawbase/units.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/trace.h"
#include "units/number_text.h"
#include "units/unit_vars.h"

using namespace drawbase::units;

namespace {

// Strips white space at both ends, judged by IsSpace; an all-space string becomes empty.
std::string Trim(std::string s) {
  std::size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

extern "C" {

DRAWBASE_API int UnitsMakeScaleString(HTABLE table, double scale, char* buf, int len) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  // The check `!(scale > 0)` also rejects NaN, so only finite scales above 1e-7 go on.
  if (!table || !(scale > 0) || std::fabs(scale) <= 1e-7 || !std::isfinite(scale)) {
    DB_TRACE("scale text: bad scale %g or no table", scale);
    return 0;
  }
  const uint32_t space_var = SpaceUnitVar(table);
  double paper = 1, model = 1;
  if (!UnitVarMm(table, kVarLUPaper1, &paper) || !UnitVarMm(table, space_var, &model)) {
    DB_TRACE("scale text: unit unknown");
    return 0;
  }
  const uint16_t system = UnitsGetLinearSystem(table);
  bool equal = true;
  double left, right;
  if (system != DB_LUNITS_ARCHITECTURAL) {
    left = 1;
    // Worked example with paper and model both in mm and scale 0.01: right = 1 / 0.01 = 100 and
    // left stays 1, which gives "1 : 100". A result below 1 is inverted so that the smaller side
    // reads 1.
    right = paper / (scale * model);
    if (right < 1) {
      left = 1 / right;
      right = 1;
    }
    // Outside engineering, equal paper and model units turn the '=' form into a plain ':' ratio.
    if (system != DB_LUNITS_ENGINEERING && paper == model) equal = false;
  } else {
    // Worked example with inch paper (25.4), foot model (304.8) and scale 1/48: left = 0.25, so it
    // flips to left 1 and right 4, giving 1 = 4.
    left = scale * model / paper;
    right = 1;
    if (left < 1) {
      right = 1 / left;
      left = 1;
    }
  }
  char l[128], r[128];
  // The '=' form writes its left side in the paper unit; the ':' form writes both sides in the
  // space unit.
  const uint32_t left_var = equal ? static_cast<uint32_t>(kVarLUPaper1) : space_var;
  if (!UnitsNumericToTextEx(table, left_var, left_var, left, l, sizeof l, nullptr, equal, 0) ||
      !UnitsNumericToTextEx(table, space_var, space_var, right, r, sizeof r, nullptr, equal, 0))
    return 0;
  std::string text = std::string(l) + (equal ? " = " : " : ") + r;
  return static_cast<int>(CopyOut(text, buf, static_cast<std::size_t>(len)));
}

DRAWBASE_API double UnitsGetScaleValue(HTABLE table, const char* text) {
  if (!table || !text || !*text) return 0;
  std::string s(SkipSpace(text));
  // The first ':' or '=' splits the text. A '=' means the left side is read in the paper unit, as
  // UnitsMakeScaleString writes it.
  std::size_t split = s.find_first_of(":=");
  if (split == std::string::npos) {
    DB_TRACE("scale text \"%.40s\" has no ':' or '='", text);
    return 0;
  }
  const bool equal = s[split] == '=';
  std::string left = Trim(s.substr(0, split));
  std::string right = s.substr(split + 1);
  // Anything from the first '(' or '[' on the right side is dropped before reading.
  std::size_t cut = right.find_first_of("([");
  if (cut != std::string::npos) right.resize(cut);
  right = Trim(right);
  const uint32_t space_var = SpaceUnitVar(table);
  double l = 0, r = 0;
  if (!UnitsTextToNumericEx(table, equal ? static_cast<uint32_t>(kVarLUPaper1) : space_var, 0,
                            left.c_str(), &l) ||
      !UnitsTextToNumericEx(table, space_var, 0, right.c_str(), &r))
    return 0;
  // Both sides must be positive. "1 : 100" gives 0.01, and 0 means failure.
  return (l > 0 && r > 0) ? l / r : 0;
}

}  // extern "C"
