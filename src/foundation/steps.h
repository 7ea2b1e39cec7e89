// Start-up and shut-down steps that subsystems contribute to applications and drawings.
//
// AppNewEx and DrawingNewEx (src/app) run a fixed sequence of steps; the steps that belong to
// another subsystem (regeneration methods, file filters, style tables, the text engine, the
// drawing's layers, views, print spaces ...) are slots of these registries. They live here, at
// the bottom of the library, so that the layer that owns a step fills its slot with a static
// registration in its own source file, whichever layer that is; an empty slot is skipped. Each
// slot's `init` returns non-zero on success; a failure stops the creation, which then runs
// `done` for the slots already started, in reverse order, and fails.
#pragma once

#include <drawbase/types.h>

#include <cstdint>

namespace drawbase::seam {

// Application start-up steps, in the order AppNewEx runs them.
enum class AppStep : int {
  RegenMethods,     // "_RegenMethods_" filled from the "Regens" folder, each method opened
  FileFilters,      // "_Filters_" filled from the "Filters" folder
  NamedColors,      // the named-colour table
  Fonts,            // first font and the "SHX_Fonts" section
  Materials,        // "Materials" and "Material_Images"
  Renderers,        // "_Renders_" from the "Renders" folder
  ScratchGraphic,   // the process's shared scratch graphic
  RegenFollowUp,    // registration follow-up of the regeneration methods
  FilterFollowUp,   // registration follow-up of the file filters
  TextEngine,       // property, style and text engines
  HighlightStyles,  // "Default" and "Selected"
  MeasureTables,    // area and volume unit tables made on demand (only released, at disposal)
  Count
};

// Drawing creation steps, in the order DrawingNewEx runs them.
enum class DrawingStep : int {
  Views,             // "_Views_" and the first named view "View_0"
  LineStyles,        // first line style "CONTINUOUS" in table 3
  Shapes,            // the shape "SHAPE:-- None --" in table 33
  Layers,            // "_Layers_" with layer "0", then the layer sets
  BrushStyles,       // first brush style "Solid" in table 10
  Blocks,            // "_Blocks_" (table 5) and its settings
  BlueprintStyles,   // "_BlueprintStyleTable_" (table 34)
  CoordinateSystems, // named UCS table with "Previous"
  Ties,              // the ties module's graph of the drawing
  PrintSpaces,       // "_PrintSpace_" with its first print space, the parameter symbols
  CustomTables,      // custom tables and the layers filter table
  Count
};

// Defaults that DrawingMakeDefaults applies to a drawing after the profile defaults were
// loaded, in this order.
enum class DrawingDefaultsStep : int {
  PropertyTrees,   // "Generic", "HiddenLine", "Hatch", "Arc" and "Viewport" property trees
  RegenMethods,    // each regeneration method's own defaults (request 180)
  Count
};

// Profile sections of a new drawing that the table's own code loads (AppDrawingNewEx with
// defaults, before the drawing joins `app`). The loader answers the number of records read, 0
// for a missing section, and a negative value when the load failed.
enum class DrawingSection : int {
  LineStyles,   // "LineStyle_Table" into table 3
  BrushStyles,  // "BrushStyle_Table" into table 10
  Layers,       // "Layer_Table" into the layer table
  Count
};
using DrawingSectionLoader = int32_t (*)(AppStruct* app, DrawingStruct* drawing, void* profile,
                                         const char* section);

// A step's `done` runs at disposal when its `init` ran, and always for a step without `init`
// (one that only releases what the application gathered later). Applications may start and
// stop on different threads at once: a step that keeps something process-wide guards it and
// counts its users itself; `first` and `last` are hints, true for at most one application.
struct AppStepHooks {
  // `first` is non-zero for the first application of the process.
  int (*init)(AppStruct* app, int first);
  // `last` is non-zero when no other application remains.
  void (*done)(AppStruct* app, int last);
};

// A drawing step's `done` runs at disposal when its `init` ran, and always for a step without
// `init` (one that only releases what the drawing gathered later).
struct DrawingStepHooks {
  int (*init)(DrawingStruct* drawing);
  void (*done)(DrawingStruct* drawing);
};

// Fill a slot; returns true so the call can initialise a static. A slot is filled once.
bool RegisterAppStep(AppStep step, AppStepHooks hooks);
bool RegisterDrawingStep(DrawingStep step, DrawingStepHooks hooks);

bool RegisterDrawingDefaults(DrawingDefaultsStep step, int (*apply)(DrawingStruct* drawing));
int (*DrawingDefaultsAt(DrawingDefaultsStep step))(DrawingStruct*);

bool RegisterDrawingSectionLoader(DrawingSection section, DrawingSectionLoader load);
DrawingSectionLoader DrawingSectionLoaderAt(DrawingSection section);

const AppStepHooks& AppStepAt(AppStep step);
const DrawingStepHooks& DrawingStepAt(DrawingStep step);

}  // namespace drawbase::seam
