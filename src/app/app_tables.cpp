#include "app/app_internal.h"

namespace drawbase::app {

bool CreateAppTables(AppStruct*) { return true; }
void ReleaseAppTables(AppStruct*, bool) {}
bool LoadDrawingDefaults(AppStruct*, DrawingStruct*) { return true; }

}  // namespace drawbase::app
