#include "tables/style_host.h"

#include <drawbase/graphic.h>
#include <drawbase/table.h>

namespace drawbase::tables {

namespace {
StyleHost& Host() {
  static StyleHost host{};
  return host;
}
thread_local void* t_scope_app = nullptr;
}  // namespace

void SetStyleHost(const StyleHost& host) { Host() = host; }
const StyleHost& GetStyleHost() { return Host(); }

std::string FontFolderOf(DrawingStruct* drawing) {
  return Host().font_folder ? Host().font_folder(drawing, t_scope_app) : std::string();
}

FontFolderScope::FontFolderScope(void* app) : outer_(t_scope_app) { t_scope_app = app; }

FontFolderScope::~FontFolderScope() { t_scope_app = outer_; }

DrawingStruct* TableDrawing(HTABLE table) {
  void* owner = TableGetOwner(table);
  if (!owner || static_cast<const unsigned char*>(owner)[0] != DB_MARK_DRAWING) return nullptr;
  return static_cast<DrawingStruct*>(owner);
}

}  // namespace drawbase::tables
