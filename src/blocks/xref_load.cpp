// External references: a block whose contents are another drawing file, loaded on demand into a
// drawing the block owns, by the host's callback or through the file filters. Loading follows
// the references inside the loaded drawing, and a guard cuts reference cycles.
#include "blocks/block_records.h"

#include "app/drawing_tables.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::blocks {

namespace {

// The references being loaded, by canonical path, for the whole process: a cycle that runs
// through the host's callback (which loads on its own) is caught too. Compared exactly (paths
// on this system are case-sensitive). The lock keeps the set whole when applications load on
// several threads.
std::mutex& GuardLock() {
  static std::mutex lock;
  return lock;
}
std::multiset<std::string>& Loading() {
  static auto* set = new std::multiset<std::string>();  // lives as long as the process
  return *set;
}
thread_local int t_depth = 0;

// Marks a path as being loaded for the scope; `cut` when it already is (a cycle) or the nesting
// is too deep. A claim (`nested` false) only marks a path that is not marked yet: the file of
// the referring drawing, so that a reference back to it is a cycle too.
class LoadGuard {
 public:
  LoadGuard(const std::string& path, bool nested) : path_(path), nested_(nested) {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> lock(GuardLock());
    if (Loading().count(path_) || (nested_ && t_depth >= DB_XREF_NESTING_LIMIT)) {
      cut_ = nested_;
      return;
    }
    Loading().insert(path_);
    held_ = true;
    if (nested_) ++t_depth;
  }
  ~LoadGuard() {
    if (!held_) return;
    std::lock_guard<std::mutex> lock(GuardLock());
    Loading().erase(Loading().find(path_));
    if (nested_) --t_depth;
  }
  bool cut() const { return cut_; }
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;

 private:
  std::string path_;
  bool nested_;
  bool held_ = false;
  bool cut_ = false;
};

DrawingStruct* BlockDrawing(GraphicStruct* block) {
  if (!graphics::Has(block, DB_GRF_ROOT)) return nullptr;
  const void* p = block->parent;
  return p && static_cast<const unsigned char*>(p)[0] == DB_MARK_DRAWING ? static_cast<DrawingStruct*>(block->parent)
                                                                        : nullptr;
}

// The empty graphic a cut reference gets, only when it has no contents yet (repeated updates
// add nothing).
void AddPlaceholder(GraphicStruct* block) {
  if (block->first_child) return;
  GraphicStruct* g = GraphicNewEx(BlockDrawing(block), 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  if (g && !GraphicAdd(block, g)) GraphicDispose(&g);
}

// The folder of the drawing's own file, or empty.
std::filesystem::path DrawingFolder(DrawingStruct* d) {
  if (!d) return {};
  int n = DrawingGetPathName_w(d, nullptr, 0);
  if (n <= 0) return {};
  std::u16string w(std::size_t(n) + 1, u'\0');
  DrawingGetPathName_w(d, w.data(), n + 1);
  w.resize(std::char_traits<char16_t>::length(w.c_str()));
  std::filesystem::path p(platform::Utf16ToUtf8(w));
  return p.is_absolute() ? p.parent_path() : std::filesystem::path();
}

// The reference's path made absolute (a relative one against the referring drawing's folder,
// never the working directory) and canonical when the file exists; empty when a relative path
// has no folder to resolve against.
std::string CanonicalPath(GraphicStruct* block) {
  std::filesystem::path p(platform::Utf16ToUtf8(std::u16string_view(XrefPath(block))));
  if (p.is_relative()) {
    std::filesystem::path folder = DrawingFolder(BlockDrawing(block));
    if (folder.empty()) return {};
    p = folder / p;
  }
  p = p.lexically_normal();
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  return (ec ? p : canonical).string();
}

// The canonical path of the drawing's own file, or empty.
std::string OwnPath(DrawingStruct* d) {
  std::filesystem::path folder = DrawingFolder(d);
  if (folder.empty()) return {};
  int n = DrawingGetPathName_w(d, nullptr, 0);
  std::u16string w(std::size_t(n) + 1, u'\0');
  DrawingGetPathName_w(d, w.data(), n + 1);
  w.resize(std::char_traits<char16_t>::length(w.c_str()));
  std::error_code ec;
  std::filesystem::path p(platform::Utf16ToUtf8(w));
  std::filesystem::path canonical = std::filesystem::weakly_canonical(p.lexically_normal(), ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

// Every external-reference block reached through the inserts of a loaded drawing.
std::vector<GraphicStruct*> NestedReferences(DrawingStruct* loaded) {
  std::vector<GraphicStruct*> found;
  auto collect = [](GraphicStruct* g, void* data) -> int {
    if (g->type == DB_GRF_TYPE_INSERT)
      if (GraphicStruct* b = InsertGetBlockGraphic(g)) static_cast<std::vector<GraphicStruct*>*>(data)->push_back(b);
    return 1;
  };
  DrawingGraphicWalk(loaded, collect, 1, DB_GRF_MASK_ALL,
                     DB_WALK_MODEL_ROOT | DB_WALK_PAPER_ROOT | DB_WALK_PRINT_SPACES | DB_WALK_BLOCKS, &found);
  return found;
}

// Loads one reference; true when the block has its drawing afterwards.
bool Load(GraphicStruct* block, const std::string& path) {
  DrawingStruct* d = BlockDrawing(block);
  // A drawing loaded as a reference belongs to no application: the current one serves it.
  AppStruct* app = d ? DrawingGetApp(d) : nullptr;
  if (!app) app = AppGetCurrentApp();
  DbAppCallbackProc callback = app ? AppGetCallback(app) : nullptr;
  std::u16string wide = platform::Utf8ToUtf16(path);
  uint16_t before = d ? app::ChangeDrawingState(d, DB_DWG_LOADING_XREF, true) : 0;
  bool ok = false;
  if (callback) {
    HTABLE t = nullptr;
    uint32_t id = EntryOf(block, &t);
    std::u16string name = platform::Utf8ToUtf16(id ? EntryName(t, id) : std::string());
    ok = callback(app, DB_APPCB_LOAD_XREF, reinterpret_cast<DB_UINT_PTR>(name.c_str()),
                  reinterpret_cast<DB_UINT_PTR>(wide.c_str()), reinterpret_cast<DB_UINT_PTR>(d)) > 0 &&
         XrefDrawing(block) != nullptr;
  } else {
    ok = ReadXRef(block, wide.c_str()) == 1;
  }
  if (d) app::ChangeDrawingState(d, DB_DWG_LOADING_XREF, (before & DB_DWG_LOADING_XREF) != 0);
  return ok;
}

int Update(GraphicStruct* block) {
  const uint16_t flags = Flags(block);
  if (!(flags & DB_BLOCK_XREF) || (flags & DB_BLOCK_NEVER_RELOAD) || XrefDrawing(block)) return 1;
  if (!XrefPath(block) || !*XrefPath(block)) {
    // Nothing can ever be loaded: the block gets the placeholder, and the failure is told.
    DB_TRACE("external reference without a path");
    AddPlaceholder(block);
    return 0;
  }
  std::string path = CanonicalPath(block);
  if (path.empty()) {
    DB_TRACE("external reference with a relative path and no folder of the referring drawing");
    return 0;
  }
  LoadGuard own(OwnPath(BlockDrawing(block)), false);
  LoadGuard guard(path, true);
  if (guard.cut()) {
    DB_TRACE("external reference cycle cut at \"%s\"", path.c_str());
    AddPlaceholder(block);
    return 1;
  }
  if (!Load(block, path)) {
    DB_TRACE("external reference \"%s\" could not be loaded", path.c_str());
    return 0;
  }
  for (GraphicStruct* nested : NestedReferences(XrefDrawing(block))) Update(nested);
  return 1;
}

}  // namespace

}  // namespace drawbase::blocks

using namespace drawbase;
using namespace drawbase::blocks;

extern "C" DRAWBASE_API int BlockUpdate(GraphicStruct* block) {
  if (!IsBlock(block) || !graphics::IsLive(block)) return 0;
  return Guarded<int>(0, [&] { return Update(block); });
}

extern "C" DRAWBASE_API int ReadXRef(GraphicStruct* block, const WCHAR* path) {
  if (!IsBlock(block) || !path || !*path || XrefDrawing(block)) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::string narrow = platform::Utf16ToUtf8(std::u16string_view(path));
    // Only a regular file is opened: never a device, a pipe or a folder.
    struct stat st {};
    if (stat(narrow.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      DB_TRACE("external reference \"%s\" is not a regular file", narrow.c_str());
      return 0;
    }
    DrawingStruct* owner = BlockDrawing(block);
    AppStruct* app = owner ? DrawingGetApp(owner) : nullptr;
    if (!app) app = AppGetCurrentApp();
    if (!app) return 0;
    DrawingStruct* x = DrawingNewEx(0, 0);
    if (!x) return 0;
    char error[512] = "";
    bool ok = DrawingCreateRootGraphic(x) && DrawingSetPathName_w(x, path) &&
              GraphicFileOpenEx_w(nullptr, x, app, path, nullptr, error, sizeof error, DB_FILTER_SELECT_EXTENSION, 0,
                                  0) == 1;
    if (!ok) {
      DB_TRACE("external reference \"%s\": %s", narrow.c_str(), error);
      DrawingDispose(&x);
      return 0;
    }
    SetXrefDrawing(block, x);
    return 1;
  });
}

extern "C" DRAWBASE_API DrawingStruct* dbBlockGetXrefDrawing(HTABLE blocks, uint32_t id, int load) {
  GraphicStruct* block = BlockGetGraphic(blocks, id);
  if (!block || !(Flags(block) & DB_BLOCK_XREF)) return nullptr;
  if (load && !XrefDrawing(block)) BlockUpdate(block);
  return XrefDrawing(block);
}

extern "C" DRAWBASE_API int dbXrefDrawingAttach(HTABLE blocks, uint32_t id, DrawingStruct* xref) {
  GraphicStruct* block = BlockGetGraphic(blocks, id);
  if (!block || !(Flags(block) & DB_BLOCK_XREF) || XrefDrawing(block) || !DrawingIsValid(xref)) return 0;
  if (xref == BlockDrawing(block) || xref == TableDrawing(blocks)) {
    DB_TRACE("dbXrefDrawingAttach: a drawing cannot reference itself");
    return 0;
  }
  SetXrefDrawing(block, xref);
  return 1;
}

extern "C" DRAWBASE_API int dbXrefDrawingDetach(HTABLE blocks, uint32_t id) {
  GraphicStruct* block = BlockGetGraphic(blocks, id);
  if (!block || !XrefDrawing(block)) return 0;
  GraphicBlockXRefDispose(block);
  return 1;
}

extern "C" DRAWBASE_API void GraphicBlockXRefDispose(GraphicStruct* block) {
  if (!IsBlock(block)) return;
  DrawingStruct* x = XrefDrawing(block);
  SetXrefDrawing(block, nullptr);
  if (x) DrawingDispose(&x);
}
