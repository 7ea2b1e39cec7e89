// The application's named-colour table.
#pragma once

#include <drawbase/colour.h>

namespace drawbase::tables {

// Makes "<prefix>_NamedColors_" with its 255 palette colours, owned by `app` and registered in
// the process's table list; null when memory runs out.
HTABLE NewColorTable(void* app, const char* prefix);

}  // namespace drawbase::tables
