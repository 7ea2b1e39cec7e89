// What the style tables need from the application that owns a drawing: the application's
// profile (for the style presets) and the folder of shape fonts. The application code fills
// the hooks once at load; without them a drawing has no profile and no fonts folder.
#pragma once

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#include <string>

namespace drawbase::tables {

struct StyleHost {
  // The profile of the drawing's application, or null.
  HPROFILE (*drawing_profile)(DrawingStruct* drawing);
  // The folder of the drawing's shape fonts (UTF-8), or empty; `app` (when not null) is the
  // application the drawing is being made for.
  std::string (*font_folder)(DrawingStruct* drawing, void* app);
};

void SetStyleHost(const StyleHost& host);
const StyleHost& GetStyleHost();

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
