// Seeds of the style records target: the default line and brush styles of a drawing and a few
// made here, saved by their tables. Each seed is the target's kind byte and the profile file.
#include "seeds.h"

#include "fuzz_support.h"

#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>

#include <cstdint>
#include <string>

namespace {

std::string Saved(char kind, HDRAWING d) {
  const std::string path = fuzz::ScratchPath("seed.xml");
  fuzz::RemoveScratchFiles(path);
  HPROFILE p = dbLoadPrivateProfile(0, fuzz::ScratchFolder().c_str(), "seed.xml");
  if (kind == 0)
    LineStyleSaveToINI(LineStyleGetHandle(d), p, "Fuzz_Styles", nullptr, 0, 0, 0);
  else
    BrushStyleSaveToINI(BrushStyleGetHandle(d), p, "Fuzz_Styles", 0, 0, 0);
  dbDisposePrivateProfile(&p);
  return std::string(1, kind) + fuzz::ReadScratchFile(path);
}

}  // namespace

FUZZ_SEEDS(style_records) {
  HDRAWING d = AppDrawingNewEx(fuzz::Application(), 1, 0, 0, 1);
  seeds.Add("lines-default", Saved(0, d));
  seeds.Add("brushes-default", Saved(1, d));
  const double dashes[] = {2.0, -1.0, 0.0, -1.0};
  LineStyleNew(LineStyleGetHandle(d), u"Dash dot", 0, 1, 4, dashes);
  const double fine[] = {0.125, -0.0625};
  LineStyleNew(LineStyleGetHandle(d), u"Fine \"quoted\"", 0, 1, 2, fine);
  seeds.Add("lines-made", Saved(0, d));
  // One brush style of each kind: two bitmaps, a hatch value, and pattern lines.
  HTABLE brushes = BrushStyleGetHandle(d);
  const uint8_t bits[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  BrushStyleSetBitmap(brushes, BrushStyleNew(brushes, u"Cross bits", 0), 0, bits, sizeof bits, 0);
  BrushStyleSetBitmap(brushes, BrushStyleNew(brushes, u"Other bits", 0), 1, bits, 4, 0);
  BrushStyleSetBitmap(brushes, BrushStyleNew(brushes, u"Hatch", 0), 2, nullptr, 0, 3);
  DWORD lines = BrushStyleNew(brushes, u"Brick", 0);
  BrushStyleSetBitmap(brushes, lines, 3, nullptr, 0, 0);
  const double brick[] = {0.5, -0.25};
  BrushStyleAddPattern(brushes, lines, BrushPatternNew(0, 0, 0, 0, 1, 0, nullptr));
  BrushStyleAddPattern(brushes, lines, BrushPatternNew(1.5707963267948966, 0.25, 0.5, 1, 0.5, 2, brick));
  seeds.Add("brushes-made", Saved(1, d));
  DrawingDispose(&d);
}
