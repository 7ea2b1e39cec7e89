// The drawing's style tables in its creation and disposal: the first line style "CONTINUOUS",
// the placeholder shape, the first brush style "Solid", the profile sections "LineStyle_Table"
// and "BrushStyle_Table", and what the style code needs from the application (its profile and
// fonts folder).
#include "app/app_state.h"
#include "app/records.h"
#include "app/services.h"

#include "platform/text.h"
#include "platform/trace.h"
#include "tables/brush_profile.h"
#include "tables/linestyle_profile.h"
#include "tables/shape_table.h"
#include "tables/style_host.h"
#include "tables/style_notify.h"
#include "tables/style_text.h"

#include <drawbase/app.h>
#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>

#include <string>

namespace drawbase::app {

namespace {

HTABLE Slot(DrawingStruct* d, int slot) { return static_cast<HTABLE>(d->tables[slot]); }

// The drawing's first entries are made before anyone can have subscribed to its tables.
int InitLineStyles(DrawingStruct* d) {
  tables::StyleNotifyPause quiet;
  std::u16string name = tables::ResourceTextW(28798, u"CONTINUOUS");
  return LineStyleNew(Slot(d, DB_DWG_TABLE_LINESTYLES), name.c_str(), 0, 1, 0, nullptr) != 0;
}

int InitShapes(DrawingStruct* d) { return tables::AddPlaceholderShape(Slot(d, DB_DWG_TABLE_SHAPES)) != 0; }

void DoneShapes(DrawingStruct* d) { tables::DisposeAllShapes(Slot(d, DB_DWG_TABLE_SHAPES)); }

int InitBrushStyles(DrawingStruct* d) {
  tables::StyleNotifyPause quiet;
  std::u16string name = tables::ResourceTextW(28807, u"Solid");
  return BrushStyleNew(Slot(d, DB_DWG_TABLE_BRUSHSTYLES), name.c_str(), 0) != 0;
}

void DoneBrushStyles(DrawingStruct* d) {
  if (HTABLE t = Slot(d, DB_DWG_TABLE_BRUSHSTYLES)) BrushStyleTableClear(t, 1);
}

std::string FontsFolder(AppStruct* app) {
  const WCHAR* loc = app ? AppGetFontsLocation(app, 0) : nullptr;
  std::string folder = loc ? platform::Utf16ToUtf8(loc) : std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A section the profile does not have is an empty section: the drawing keeps its built-in
// styles. A profile or table store that cannot be read fails the load.
template <LONG (*Load)(HTABLE, HPROFILE, const char*, bool*)>
int32_t LoadSection(AppStruct* app, DrawingStruct* d, void* profile, const char* section, int slot) {
  tables::FontFolderScope fonts(app);
  tables::StyleNotifyPause quiet;
  bool missing = false;
  LONG n = Load(Slot(d, slot), static_cast<HPROFILE>(profile), section, &missing);
  if (n < 0 && missing) return 0;
  return n;
}

int32_t LoadLineStyles(AppStruct* app, DrawingStruct* d, void* profile, const char* section) {
  return LoadSection<tables::LoadLineStyleSection>(app, d, profile, section, DB_DWG_TABLE_LINESTYLES);
}

int32_t LoadBrushStyles(AppStruct* app, DrawingStruct* d, void* profile, const char* section) {
  return LoadSection<tables::LoadBrushSection>(app, d, profile, section, DB_DWG_TABLE_BRUSHSTYLES);
}

HPROFILE DrawingProfile(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  AppStruct* app = d ? LiveApp(d->app) : nullptr;
  return app ? static_cast<HPROFILE>(app->profile) : nullptr;
}

std::string DrawingFonts(DrawingStruct* drawing, void* app) {
  if (app) return FontsFolder(LiveApp(static_cast<AppStruct*>(app)));
  DrawingStruct* d = LiveDrawing(drawing);
  return FontsFolder(d ? LiveApp(d->app) : nullptr);
}

const bool registered = [] {
  tables::SetStyleHost({&DrawingProfile, &DrawingFonts});
  return RegisterDrawingStep(DrawingStep::LineStyles, {&InitLineStyles, nullptr}) &&
         RegisterDrawingStep(DrawingStep::Shapes, {&InitShapes, &DoneShapes}) &&
         RegisterDrawingStep(DrawingStep::BrushStyles, {&InitBrushStyles, &DoneBrushStyles}) &&
         RegisterDrawingSectionLoader(DrawingSection::LineStyles, &LoadLineStyles) &&
         RegisterDrawingSectionLoader(DrawingSection::BrushStyles, &LoadBrushStyles);
}();

}  // namespace

}  // namespace drawbase::app
