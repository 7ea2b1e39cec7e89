// The style tables' view of the application that owns a drawing (its profile and fonts
// folder), asked through the StyleHost seam (foundation/peers.h) that the application fills.
#pragma once

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#include <string>

namespace drawbase::tables {

// The profile of the drawing's application, or null.
HPROFILE DrawingProfile(DrawingStruct* drawing);

// The fonts folder of a drawing, asked of the host when a font is read. While a
// FontFolderScope is open on this thread (a drawing being filled before it joins its
// application) the scope's application is the one asked about.
std::string FontFolderOf(DrawingStruct* drawing);
class FontFolderScope {
 public:
  explicit FontFolderScope(void* app);
  ~FontFolderScope();
  FontFolderScope(const FontFolderScope&) = delete;
  FontFolderScope& operator=(const FontFolderScope&) = delete;

 private:
  void* outer_;
};

// The drawing that owns a table (its owner when that is a drawing record), or null.
DrawingStruct* TableDrawing(HTABLE table);

}  // namespace drawbase::tables
