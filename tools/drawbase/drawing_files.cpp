/*
 * Gives command-line tools file access through one application object that FileSession owns from
 * construction to destruction; NewDrawing, OpenFile and SaveFile all use it. OpenFile and SaveFile
 * pick the filter by the path's extension and turn a failure into "path: reason" text.
 * CountGraphics walks both roots of a drawing depth first and counts graphics per space, per kind
 * and per vertex. KindName and the UTF-8/UTF-16 converters give printable text.
 */
#include "drawing_files.h"

#include <drawbase/filter.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <vector>

namespace cli {

FileSession::FileSession() {
  app = AppNewEx(nullptr, nullptr, u"drawbase-files.xml", 0, u"drawbase", 0, 0, nullptr);
}

FileSession::~FileSession() { AppDispose(&app); }

DrawingStruct* FileSession::NewDrawing() {
  // Without an application, for example when AppNewEx failed, no drawing can be made.
  if (!app) return nullptr;
  DrawingStruct* d = AppDrawingNewEx(app, 1, 0, 0, 1);
  // Roots are created only when one is missing; the drawing is returned only if a model root
  // exists afterwards.
  if (d && (!DrawingGetModelRoot(d) || !DrawingGetPaperRoot(d))) DrawingCreateRootGraphic(d);
  return d && DrawingGetModelRoot(d) ? d : nullptr;
}

std::string OpenFile(FileSession& session, DrawingStruct* drawing, const std::string& path) {
  char error[1024] = "";
  // Only a return of exactly 1 counts as success; any other value falls through to the error text.
  if (GraphicFileOpenEx(nullptr, drawing, session.app, path.c_str(), nullptr, error, sizeof error,
                        DB_FILTER_SELECT_EXTENSION, 0, 0) == 1)
    return {};
  // An empty error buffer means no filter reported a reason, so a fixed message stands in.
  return path + ": " + (error[0] ? error : "no installed filter reads it");
}

std::string SaveFile(FileSession& session, DrawingStruct* drawing, const std::string& path) {
  char error[1024] = "";
  // Saving starts from the model root; what the filter writes beyond it is up to the filter.
  if (GraphicFileSaveEx(DrawingGetModelRoot(drawing), drawing, session.app, path.c_str(), nullptr, error,
                        sizeof error, DB_FILTER_SELECT_EXTENSION, 0, nullptr) == 1)
    return {};
  return path + ": " + (error[0] ? error : "no installed filter writes it");
}

GraphicCounts CountGraphics(DrawingStruct* drawing) {
  GraphicCounts counts;
  // Pass 0 walks model space and pass 1 paper space; a missing root is skipped and leaves its
  // total at 0.
  for (int space = 0; space < 2; ++space) {
    HGRAPHIC root = space == 0 ? DrawingGetModelRoot(drawing) : DrawingGetPaperRoot(drawing);
    if (!root) continue;
    unsigned long long& total = space == 0 ? counts.model : counts.paper;
    std::vector<HGRAPHIC> stack{root};
    while (!stack.empty()) {
      HGRAPHIC g = stack.back();
      stack.pop_back();
      // Vertices are counted for every graphic taken off the stack, roots included, while `total`
      // and `by_kind` count only children.
      counts.vertices += g->vertex_count;
      DB_UINT_PTR pos = 0;
      for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL)) {
        ++total;
        ++counts.by_kind[c->type];
        stack.push_back(c);
      }
    }
  }
  return counts;
}

const char* KindName(int kind) {
  switch (kind) {
    case DB_GRF_TYPE_CONTAINER: return "container";
    case DB_GRF_TYPE_ARC: return "arc";
    case DB_GRF_TYPE_MESH: return "mesh";
    case DB_GRF_TYPE_VIEWPORT: return "viewport";
    case DB_GRF_TYPE_BLOCK: return "block";
    case DB_GRF_TYPE_TEXT: return "text";
    case DB_GRF_TYPE_GROUP: return "group";
    case DB_GRF_TYPE_GENERAL: return "general";
    case DB_GRF_TYPE_REGEN_DATA: return "regeneration data";
    case DB_GRF_TYPE_OLE: return "embedded object";
    case DB_GRF_TYPE_EED: return "entity data";
    case DB_GRF_TYPE_INSERT: return "insert";
    case DB_GRF_TYPE_SURFACE: return "surface";
    default: return "other";
  }
}

std::string Utf8(const std::u16string& wide) {
  CDbString s(wide.c_str());
  // A null conversion result becomes an empty string.
  return s.c_str() ? s.c_str() : "";
}

std::u16string Utf16(const std::string& text) {
  CDbString_w w(text.c_str());
  return w.c_str() ? std::u16string(w.c_str()) : std::u16string();
}

}  // namespace cli
