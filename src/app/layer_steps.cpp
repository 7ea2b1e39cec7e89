// The layer tables and the named colours in the lives of drawings and applications: a new
// drawing's layer table with layer "0" and the construction layer, its layer-set table, the
// profile section "Layer_Table", and the application's named-colour table loaded from
// "Color_Palette".
#include "app/app_state.h"
#include "app/layer_followers.h"
#include "app/records.h"
#include "app/resources.h"

#include "foundation/steps.h"
#include "platform/trace.h"
#include "tables/colour_table.h"
#include "tables/layer_table.h"
#include "tables/style_notify.h"

#include <drawbase/colour.h>
#include <drawbase/drawing.h>
#include <drawbase/layer.h>
#include <drawbase/layerset.h>
#include <drawbase/linestyle.h>

namespace drawbase::app {

namespace {

HTABLE Slot(DrawingStruct* d, int slot) { return static_cast<HTABLE>(d->tables[slot]); }

// The construction layer and its line style (made when missing).
DWORD MakeConstructionLayer(DrawingStruct* d) {
  HTABLE styles = LineStyleGetHandle(d);
  LONG style = LineStyleGetID(styles, u"$CONSTRUCTION");
  if (style <= 0) {
    tables::StyleNotifyPause quiet;
    const double pattern[] = {0.2, -0.05, 0.0, -0.05};
    style = LineStyleNew(styles, u"$CONSTRUCTION", 0, 1, 4, pattern);
  }
  if (style <= 0) return 0;
  return LayerNew(d, u"$CONSTRUCTION", 1, 0, 0, 0xD8D8BF, DWORD(style), 0, 0.0, -1);
}

// Nobody can have subscribed to the new tables yet: their first entries are not announced.
void DoneLayers(DrawingStruct* d);

int InitLayers(DrawingStruct* d) {
  d->tables[DB_DWG_TABLE_LAYERS] = tables::NewLayerTable(d, d->table_prefix);
  HTABLE layers = Slot(d, DB_DWG_TABLE_LAYERS);
  if (!layers) return 0;
  TableSetIsNotifyChanges(layers, 0);
  bool ok = LayerNew(d, u"0", 1, 0, 0, LONG(0xFF000007u), 1, 0, 0.0, -1) == 1;
  d->tables[DB_DWG_TABLE_LAYERSETS] = ok ? tables::NewLayerSetTable(d, d->table_prefix) : nullptr;
  ok = ok && Slot(d, DB_DWG_TABLE_LAYERSETS) && MakeConstructionLayer(d) != 0 && LayersFilterTableNew(d) &&
       LayersOverPropsTableNew(d);
  TableSetIsNotifyChanges(layers, 1);
  if (ok && SubscribeDrawingFollowers(d)) return 1;
  DoneLayers(d);
  return 0;
}

void DoneLayers(DrawingStruct* d) {
  ReleaseDrawingFollowers(d);
  tables::DisposeLayerSatellites(d);
  for (int slot : {DB_DWG_TABLE_LAYERSETS, DB_DWG_TABLE_LAYERS}) {
    HTABLE t = Slot(d, slot);
    if (!t) continue;
    TableSetIsNotifyChanges(t, 0);
    TableDispose(&t, 1);
    d->tables[slot] = nullptr;
  }
}

// A profile without the section keeps the built-in layers.
int32_t LoadLayers(AppStruct*, DrawingStruct* d, void* profile, const char* section) {
  HTABLE layers = Slot(d, DB_DWG_TABLE_LAYERS);
  TableSetIsNotifyChanges(layers, 0);
  bool missing = false;
  LONG n = tables::LoadLayerSection(layers, static_cast<HPROFILE>(profile), section, &missing);
  TableSetIsNotifyChanges(layers, 1);
  return n < 0 && missing ? 0 : n;
}

int InitColours(AppStruct* app, int) {
  HTABLE t = tables::NewColorTable(app, app->table_prefix);
  if (!t) return 0;
  app->tables[DB_APP_TABLE_NAMEDCOLORS] = t;
  if (app->profile) {
    std::string section = ResourceText(21918, "Color_Palette");
    if (LoadColorTable(t, static_cast<HPROFILE>(app->profile), section.c_str()) < 0)
      DB_TRACE("no colours loaded from \"%s\"", section.c_str());
  }
  return 1;
}

const bool registered =
    seam::RegisterDrawingStep(seam::DrawingStep::Layers, {&InitLayers, &DoneLayers}) &&
    seam::RegisterDrawingSectionLoader(seam::DrawingSection::Layers, &LoadLayers) &&
    seam::RegisterAppStep(seam::AppStep::NamedColors, {&InitColours, nullptr});

}  // namespace

}  // namespace drawbase::app
