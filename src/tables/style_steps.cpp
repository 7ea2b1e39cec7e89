// The drawing's style tables in its creation and disposal: the first line style "CONTINUOUS",
// the placeholder shape, the first brush style "Solid", and the profile sections
// "LineStyle_Table" and "BrushStyle_Table" of a new drawing.
#include "foundation/steps.h"
#include "tables/brush_profile.h"
#include "tables/linestyle_profile.h"
#include "tables/shape_table.h"
#include "tables/style_host.h"
#include "tables/style_notify.h"
#include "tables/style_text.h"

#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>

#include <string>

namespace drawbase::tables {

namespace {

HTABLE Slot(DrawingStruct* d, int slot) { return DrawingGetTableEx(d, slot); }

// The drawing's first entries are made before anyone can have subscribed to its tables.
int InitLineStyles(DrawingStruct* d) {
  StyleNotifyPause quiet;
  std::u16string name = ResourceTextW(28798, u"CONTINUOUS");
  return LineStyleNew(Slot(d, DB_DWG_TABLE_LINESTYLES), name.c_str(), 0, 1, 0, nullptr) != 0;
}

int InitShapes(DrawingStruct* d) { return AddPlaceholderShape(Slot(d, DB_DWG_TABLE_SHAPES)) != 0; }

void DoneShapes(DrawingStruct* d) { DisposeAllShapes(Slot(d, DB_DWG_TABLE_SHAPES)); }

int InitBrushStyles(DrawingStruct* d) {
  StyleNotifyPause quiet;
  std::u16string name = ResourceTextW(28807, u"Solid");
  return BrushStyleNew(Slot(d, DB_DWG_TABLE_BRUSHSTYLES), name.c_str(), 0) != 0;
}

void DoneBrushStyles(DrawingStruct* d) {
  if (HTABLE t = Slot(d, DB_DWG_TABLE_BRUSHSTYLES)) BrushStyleTableClear(t, 1);
}

// A section the profile does not have is an empty section: the drawing keeps its built-in
// styles. A profile or table store that cannot be read fails the load.
template <LONG (*Load)(HTABLE, HPROFILE, const char*, bool*)>
int32_t LoadSection(AppStruct* app, DrawingStruct* d, void* profile, const char* section, int slot) {
  FontFolderScope fonts(app);
  StyleNotifyPause quiet;
  bool missing = false;
  LONG n = Load(Slot(d, slot), static_cast<HPROFILE>(profile), section, &missing);
  if (n < 0 && missing) return 0;
  return n;
}

int32_t LoadLineStyles(AppStruct* app, DrawingStruct* d, void* profile, const char* section) {
  return LoadSection<LoadLineStyleSection>(app, d, profile, section, DB_DWG_TABLE_LINESTYLES);
}

int32_t LoadBrushStyles(AppStruct* app, DrawingStruct* d, void* profile, const char* section) {
  return LoadSection<LoadBrushSection>(app, d, profile, section, DB_DWG_TABLE_BRUSHSTYLES);
}

const bool registered =
    seam::RegisterDrawingStep(seam::DrawingStep::LineStyles, {&InitLineStyles, nullptr}) &&
    seam::RegisterDrawingStep(seam::DrawingStep::Shapes, {&InitShapes, &DoneShapes}) &&
    seam::RegisterDrawingStep(seam::DrawingStep::BrushStyles, {&InitBrushStyles, &DoneBrushStyles}) &&
    seam::RegisterDrawingSectionLoader(seam::DrawingSection::LineStyles, &LoadLineStyles) &&
    seam::RegisterDrawingSectionLoader(seam::DrawingSection::BrushStyles, &LoadBrushStyles);

}  // namespace

}  // namespace drawbase::tables
