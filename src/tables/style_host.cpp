/*
 * Answers the style tables' questions about a drawing's application through the StyleHost seam.
 * FontFolderScope sets a thread-local application that is sent with each font-folder question.
 * Each scope puts back the one it replaced, so nested scopes must end in reverse order.
 */
#include "tables/style_host.h"

#include "foundation/peers.h"
#include "foundation/seam.h"

#include <drawbase/graphic.h>
#include <drawbase/table.h>

namespace drawbase::tables {

namespace {
thread_local void* t_scope_app = nullptr;
}  // namespace

HPROFILE DrawingProfile(DrawingStruct* drawing) {
  return seam::Ask<&seam::StyleHost::drawing_profile>(static_cast<HPROFILE>(nullptr), drawing);
}

std::string FontFolderOf(DrawingStruct* drawing) {
  return seam::Ask<&seam::StyleHost::font_folder>(std::string(), drawing, t_scope_app);
}

FontFolderScope::FontFolderScope(void* app) : outer_(t_scope_app) { t_scope_app = app; }

FontFolderScope::~FontFolderScope() { t_scope_app = outer_; }

DrawingStruct* TableDrawing(HTABLE table) {
  void* owner = TableGetOwner(table);
  if (!owner || static_cast<const unsigned char*>(owner)[0] != DB_MARK_DRAWING) return nullptr;
  return static_cast<DrawingStruct*>(owner);
}

}  // namespace drawbase::tables
