// External references with real drawing files written by the native filter: loading on demand
// relative to the referring drawing, reloading after the file changed, detaching, files that
// cannot be loaded, and cycles and deep nesting through the host's load callback.
#include "blocks/blocks_fixture.h"
#include "common/run_cli.h"

#include <drawbase/filter.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace blockstest;
namespace fs = std::filesystem;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(char(*s));
  return out;
}

int Children(GraphicStruct* g) {
  int n = 0;
  DB_UINT_PTR pos = 0;
  for (GraphicStruct* c = GraphicFirst(g, &pos, 0, DB_GRF_NORMAL); c; c = GraphicNext(g, &pos, 0, DB_GRF_NORMAL)) ++n;
  return n;
}

// An external-reference block `name` with path `path` and an insert of it in the model root.
uint32_t AddReference(DrawingStruct* d, const std::string& name, const std::string& path) {
  HTABLE t = BlocksFromDrawing(d);
  GraphicStruct* b = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
  GraphicBlockSetFlags(b, DB_BLOCK_XREF);
  GraphicBlockSetXRefPath(b, Wide(path).c_str());
  uint32_t id = dbBlocksAddBlock(t, name.c_str(), b);
  GraphicStruct* insert = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  InsertSetData(insert, t, id, nullptr);
  GraphicAdd(DrawingGetModelRoot(d), insert);
  return id;
}

// What the host's callback does: load the file, add the references the test gives that file,
// attach the drawing to the block.
struct Host {
  std::vector<std::string> loads;
  std::map<std::string, std::vector<std::string>> refs;  // file name -> files it references
};
Host* g_host = nullptr;

int32_t LoadForHost(AppStruct* app, uint32_t op, DB_UINT_PTR a, DB_UINT_PTR b, DB_UINT_PTR c) {
  if (op != DB_APPCB_LOAD_XREF) return 0;
  auto* name = reinterpret_cast<const WCHAR*>(a);
  auto* path = reinterpret_cast<const WCHAR*>(b);
  auto* referring = reinterpret_cast<DrawingStruct*>(c);
  std::string file = fs::path(Narrow(path)).filename().string();
  g_host->loads.push_back(file);
  DrawingStruct* x = DrawingNewEx(0, 0);
  DrawingCreateRootGraphic(x);
  DrawingSetPathName_w(x, path);
  char error[256];
  if (GraphicFileOpenEx_w(nullptr, x, app, path, nullptr, error, sizeof error, DB_FILTER_SELECT_EXTENSION, 0, 0) != 1) {
    DrawingDispose(&x);
    return 0;
  }
  for (const std::string& ref : g_host->refs[file]) AddReference(x, fs::path(ref).stem().string(), ref);
  HTABLE t = BlocksFromDrawing(referring);
  DWORD cursor = 0;
  uint32_t id = TableEntryGetIDFirst(t, &cursor, Narrow(name).c_str());
  if (!dbXrefDrawingAttach(t, id, x)) {
    DrawingDispose(&x);
    return 0;
  }
  return 1;
}

class Xref : public BlocksTest {
 protected:
  void SetUp() override {
    BlocksTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = FreshFolder(std::string("blocks_") + info->name());
    DrawingSetPathName_w(d, Wide(folder + "/A.dbd").c_str());
  }
  void TearDown() override {
    g_host = nullptr;
    BlocksTest::TearDown();
  }
  // A native drawing file with `lines` lines in model space.
  void WriteDrawing(const std::string& path, int lines) {
    fs::create_directories(fs::path(path).parent_path());
    DrawingStruct* w = AppDrawingNewEx(app, 0, 0, 0, 1);
    DrawingCreateRootGraphic(w);
    for (int i = 0; i < lines; ++i) AddLineTo(w, i);
    char error[256] = "";
    ASSERT_EQ(GraphicFileSaveEx(DrawingGetModelRoot(w), w, app, path.c_str(), nullptr, error, sizeof error,
                                DB_FILTER_SELECT_EXTENSION, 0, nullptr),
              1)
        << error;
    DrawingDispose(&w);
  }
  void AddLineTo(DrawingStruct* w, int i) {
    GraphicStruct* g = GraphicNewEx(w, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
    VertexStruct v{};
    v.x = i;
    GraphicVertexAdd(g, &v);
    v.y = 1;
    GraphicVertexAdd(g, &v);
    GraphicAdd(DrawingGetModelRoot(w), g);
  }
  DrawingStruct* Loaded(uint32_t id) { return dbBlockGetXrefDrawing(BlocksFromDrawing(d), id, 0); }
  int LoadedLines(uint32_t id) { return Loaded(id) ? Children(DrawingGetModelRoot(Loaded(id))) : -1; }

  std::string folder;
};

TEST_F(Xref, LoadsOnDemandRelativeToTheReferringDrawingReloadsAndDetaches) {
  WriteDrawing(folder + "/parts/B.dbd", 3);
  uint32_t id = AddReference(d, "B", "parts/../parts/B.dbd");
  HTABLE t = BlocksFromDrawing(d);
  EXPECT_EQ(Loaded(id), nullptr);
  EXPECT_EQ(dbCheckXrefNameIsUnique(d, "b"), 0);
  ASSERT_NE(dbBlockGetXrefDrawing(t, id, 1), nullptr);
  EXPECT_EQ(LoadedLines(id), 3);
  EXPECT_EQ(DrawingGetStateFlags(d) & DB_DWG_LOADING_XREF, 0u);
  // Loaded once: a second update changes nothing.
  DrawingStruct* first = Loaded(id);
  EXPECT_EQ(BlockUpdate(BlockGetGraphic(t, id)), 1);
  EXPECT_EQ(Loaded(id), first);
  // The file changes; detaching releases the loaded drawing, the next update reads the new file.
  WriteDrawing(folder + "/parts/B.dbd", 5);
  EXPECT_EQ(dbXrefDrawingDetach(t, id), 1);
  EXPECT_EQ(Loaded(id), nullptr);
  EXPECT_EQ(dbXrefDrawingDetach(t, id), 0);
  EXPECT_EQ(BlockUpdate(BlockGetGraphic(t, id)), 1);
  EXPECT_EQ(LoadedLines(id), 5);
  // A drawing cannot be given to a block twice, nor to its own reference.
  EXPECT_EQ(dbXrefDrawingAttach(t, id, d), 0);
}

TEST_F(Xref, ReferencesThatCannotLoadFailWithoutHarm) {
  WriteDrawing(folder + "/good.dbd", 1);
  std::ofstream(folder + "/damaged.dbd", std::ios::binary) << "DBDRAW\r\n garbage that is no drawing";
  fs::create_directories(folder + "/folder.dbd");
  ASSERT_EQ(mkfifo((folder + "/pipe.dbd").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    uint16_t flags;
    int expected;
    int placeholders;
  };
  const std::vector<Case> cases = {
      {"missing", "missing.dbd", DB_BLOCK_XREF, 0, 0},
      {"damaged", "damaged.dbd", DB_BLOCK_XREF, 0, 0},
      {"folder", "folder.dbd", DB_BLOCK_XREF, 0, 0},
      {"pipe", "pipe.dbd", DB_BLOCK_XREF, 0, 0},
      {"nopath", "", DB_BLOCK_XREF, 0, 1},
      {"itself", "./A.dbd", DB_BLOCK_XREF, 1, 1},
      {"neverreload", "good.dbd", DB_BLOCK_XREF | DB_BLOCK_NEVER_RELOAD, 1, 0},
  };
  HTABLE t = BlocksFromDrawing(d);
  for (const Case& c : cases) {
    uint32_t id = AddReference(d, c.name, c.path);
    GraphicStruct* b = BlockGetGraphic(t, id);
    GraphicBlockSetFlags(b, c.flags);
    // Updated twice: the placeholder is added once at most.
    EXPECT_EQ(BlockUpdate(b), c.expected) << c.name;
    EXPECT_EQ(BlockUpdate(b), c.expected) << c.name;
    EXPECT_EQ(Loaded(id), nullptr) << c.name;
    EXPECT_EQ(Children(b), c.placeholders) << c.name;
  }
  // A relative path needs the referring drawing's folder, never the working directory.
  DrawingSetPathName_w(d, nullptr);
  uint32_t id = AddReference(d, "Relative", "good.dbd");
  EXPECT_EQ(BlockUpdate(BlockGetGraphic(t, id)), 0);
  EXPECT_EQ(Loaded(id), nullptr);
}

TEST_F(Xref, CyclesAndDeepNestingAreCutThroughTheHostCallback) {
  Host host;
  g_host = &host;
  AppSetCallback(app, &LoadForHost);
  for (const char* f : {"B.dbd", "C.dbd"}) WriteDrawing(folder + "/" + f, 2);
  // A -> B -> A: B is loaded once, the reference back to A gets the placeholder.
  host.refs["B.dbd"] = {"A.dbd", "C.dbd"};
  uint32_t id = AddReference(d, "B", "B.dbd");
  EXPECT_EQ(BlockUpdate(BlockGetGraphic(BlocksFromDrawing(d), id)), 1);
  EXPECT_EQ(host.loads, (std::vector<std::string>{"B.dbd", "C.dbd"}));
  DrawingStruct* b = Loaded(id);
  ASSERT_NE(b, nullptr);
  HTABLE bt = BlocksFromDrawing(b);
  DWORD cursor = 0;
  uint32_t back = TableEntryGetIDFirst(bt, &cursor, "A");
  EXPECT_EQ(dbBlockGetXrefDrawing(bt, back, 0), nullptr);
  EXPECT_EQ(Children(BlockGetGraphic(bt, back)), 1);
  // The nested C was loaded inside B.
  cursor = 0;
  DrawingStruct* c = dbBlockGetXrefDrawing(bt, TableEntryGetIDFirst(bt, &cursor, "C"), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Children(DrawingGetModelRoot(c)), 2);

  // A chain deeper than the limit: L0 -> L1 -> ... is cut at the limit.
  host.loads.clear();
  for (int i = 0; i < DB_XREF_NESTING_LIMIT + 8; ++i) {
    std::string name = "L" + std::to_string(i) + ".dbd";
    fs::copy_file(folder + "/B.dbd", folder + "/" + name);
    host.refs[name] = {"L" + std::to_string(i + 1) + ".dbd"};
  }
  uint32_t deep = AddReference(d, "L0", "L0.dbd");
  EXPECT_EQ(BlockUpdate(BlockGetGraphic(BlocksFromDrawing(d), deep)), 1);
  EXPECT_EQ(host.loads.size(), std::size_t(DB_XREF_NESTING_LIMIT));
  AppSetCallback(app, nullptr);
}

}  // namespace
