// drawbase demo: drives the whole library the way a CAD host does and reports what it did.
//
// The run is a list of phases over one DemoRun (options, the application, the drawing, the
// counts gathered). Each phase is one function; the phase timer measures wall time and heap
// growth of each, and the report at the end prints only figures gathered during the run.
#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "demo_blocks.h"
#include "demo_drawing.h"
#include "demo_undo.h"
#include "progress.h"

namespace {

const char kHelp[] =
    "Usage: drawbase demo [--graphics N] [--profile-dir DIR] [--save FILE] [--quiet]\n"
    "\n"
    "Drives the library through its public functions the way a CAD host does:\n"
    "  1. starts an application with a profile of its own (a new temporary folder unless\n"
    "     --profile-dir is given; the temporary folder is removed at the end);\n"
    "  2. subscribes to the notifications of the application and the drawing and counts them\n"
    "     per code;\n"
    "  3. creates a drawing with its roots and fills its line style and template macro tables;\n"
    "  4. builds N graphics in the model root (lines with two vertices, arcs with three,\n"
    "     polylines with five, and every hundredth graphic a group holding a line and a\n"
    "     polyline), in notify records of 1,000 graphics each;\n"
    "  5. walks the tree, finds every graphic and vertex again by its identifier;\n"
    "  6. saves the drawing's tables to the profile and reloads them into fresh tables,\n"
    "     checking that every entry came back; with --save, saves the drawing to FILE through\n"
    "     the file filter of its extension, reads it into a second drawing and checks that\n"
    "     every graphic (kind, flags, identifier, layer, vertices) came back;\n"
    "  7. disposes everything, hands the library's free memory back to the system\n"
    "     (HeapsCompactAll) and prints a report: counts, time and memory per phase, the\n"
    "     rate of each tenth of the building and of the looking up, and the memory still\n"
    "     held after the disposal and after the compaction against what the building took.\n"
    "\n"
    "Options:\n"
    "  --graphics N      graphics to build, 0 to 100000000 (default 1000)\n"
    "  --profile-dir DIR keep the profile in DIR (created if missing) instead of a temporary one\n"
    "  --save FILE       also save the drawing to FILE (dbd, dbs or dxf) and read it back\n"
    "  --quiet           print only the summary line\n"
    "\n"
    "A progress bar is shown on standard error for phases that take over a second when it is\n"
    "a terminal. Exit codes: 0 success, 1 the work failed (the message says which phase),\n"
    "2 bad usage.\n";

// Each subscribed object gets one subscription per code from 0 to 160, which is 161 in all.
// NotifyCounts keeps one slot for each of these codes.
constexpr uint32_t kHighestCode = 160;  // codes counted by the subscriber
constexpr uint64_t kRecordSize = 1000;  // graphics per notify record

struct DemoOptions {
  uint64_t graphics = 1000;
  std::string profile_dir;
  std::string save;
  bool quiet = false;
};

// min_id starts at UINT32_MAX so that the first graphic sets it. With an empty tree it stays
// there, which is why the report prints identifiers only when there are graphics.
struct TreeCounts {
  uint64_t lines = 0, arcs = 0, polylines = 0, groups = 0, vertices = 0, graphics = 0;
  uint32_t min_id = UINT32_MAX, max_id = 0;
  uint32_t depth = 0;
};

struct NotifyCounts {
  std::vector<uint64_t> by_code = std::vector<uint64_t>(kHighestCode + 1, 0);
  uint64_t other = 0;
  uint64_t total = 0;
};

// saved and loaded hold what the store calls returned, or -1 when the table was absent. A negative
// value is reported as a missing store module.
struct TableCheck {
  std::string name;
  uint32_t entries = 0;
  int32_t saved = 0;
  int32_t loaded = 0;
  bool same = false;
};

// Holds all the state the phases share. The destructor runs TearDown, so an early return from
// RunDemo still ends the subscriptions, disposes the application and removes a temporary profile
// folder.
struct DemoRun {
  DemoOptions options;
  std::string profile_dir;
  bool remove_profile_dir = false;
  AppStruct* app = nullptr;
  DrawingStruct* drawing = nullptr;
  HGRAPHIC root = nullptr;
  NotifyCounts notifications;
  // The cookies returned when subscribing, kept with the object and code, because ending a
  // subscription needs all three.
  struct Subscription {
    const void* object;
    DWORD code;
    void** cookies;
  };
  std::vector<Subscription> subscriptions;
  TreeCounts counts;
  uint64_t records_closed = 0;
  uint64_t graphics_found = 0, vertices_found = 0;
  std::vector<TableCheck> tables;
  std::string file_check;  // what saving and reading back the drawing gave
  std::string undo_check;  // what undoing and redoing an edit gave
  cli::PhaseTimer timer;
  // Raised only by SamplePeak, so it is the highest value sampled at the points that call it, not
  // a continuous peak.
  uint64_t peak_resident = 0;
  // Seconds at the end of each tenth of the building and of the looking up, for the rate of
  // each tenth (a rate that does not fall as the drawing grows).
  std::vector<double> build_tenths, lookup_tenths;
  std::chrono::steady_clock::time_point phase_start;

  ~DemoRun() { TearDown(); }

  // Clears the list, so a second call (from the undo phase and then from TearDown) ends nothing
  // twice.
  void Unsubscribe() {
    for (Subscription& s : subscriptions)
      if (s.cookies) NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, 1, s.code);
    subscriptions.clear();
  }
  // Releases whatever is still held (also on a failed run).
  // Ends the subscriptions and disposes the application with its drawing and trees.
  void ReleaseLibrary() {
    // Subscriptions end while the application and drawing they name still exist. The pointers are
    // cleared afterwards because the disposed application took the drawing and its trees with it.
    Unsubscribe();
    AppDispose(&app);
    drawing = nullptr;
    root = nullptr;
  }
  // Runs both at the end of RunDemo and in the destructor. remove_profile_dir is set only for a
  // folder made by mkdtemp and is reset after removal. A folder given with --profile-dir is
  // therefore never removed, and a temporary one is removed only once.
  void TearDown() {
    ReleaseLibrary();
    if (remove_profile_dir && !profile_dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(profile_dir, ec);
      remove_profile_dir = false;
    }
  }
  void SamplePeak() {
    uint64_t r = cli::SampleMemory().resident_bytes;
    if (r > peak_resident) peak_resident = r;
  }
};

// ---- options ------------------------------------------------------------------------------

std::string ParseOptions(const std::vector<std::string>& args, DemoOptions* out) {
  // Returns an empty string on success and a message otherwise. A repeated option overrides the
  // earlier one.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--graphics") {
      if (i + 1 >= args.size()) return "--graphics needs a number";
      const std::string& v = args[++i];
      char* end = nullptr;
      // errno is cleared so that an out-of-range value reported by strtoull can be seen. The '-'
      // test is needed because strtoull accepts "-5". The empty test is needed because an empty
      // string leaves end at a terminator. For example, "12x" fails on *end and "100000001" fails
      // on the limit.
      errno = 0;
      unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || errno || v[0] == '-' || n > 100000000ull)
        return "--graphics takes a count from 0 to 100000000, not '" + v + "'";
      out->graphics = n;
    } else if (a == "--profile-dir") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return "--profile-dir needs a folder";
      out->profile_dir = args[++i];
    } else if (a == "--save") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return "--save needs a file";
      out->save = args[++i];
    } else if (a == "--quiet") {
      out->quiet = true;
    } else {
      return "unknown option '" + a + "' (see 'drawbase demo --help')";
    }
  }
  return "";
}

// ---- phases -------------------------------------------------------------------------------

LONG CountNotification(DWORD code, DB_UINT_PTR user, DWORD, DbnfParam*, WORD) {
  // user carries the address of the NotifyCounts passed in Subscribe. Codes above kHighestCode are
  // added only to other, and every delivery adds to total.
  auto* counts = reinterpret_cast<NotifyCounts*>(user);
  if (code <= kHighestCode)
    ++counts->by_code[code];
  else
    ++counts->other;
  ++counts->total;
  return 0;
}

// Subscribes to each code separately. If a subscription fails, the earlier ones stay in the list,
// so Unsubscribe still ends them.
bool Subscribe(DemoRun& run, const void* object) {
  for (DWORD code = 0; code <= kHighestCode; ++code) {
    void** cookies = NotifyEngineAdviseDbNotify(object, &CountNotification,
                                                reinterpret_cast<DB_UINT_PTR>(&run.notifications), 1, code);
    if (!cookies) return false;
    run.subscriptions.push_back({object, code, cookies});
  }
  return true;
}

// The application runs on a profile of its own, so that the user's settings are never touched.
std::string StartApplication(DemoRun& run) {
  if (!run.options.profile_dir.empty()) {
    run.profile_dir = run.options.profile_dir;
    std::error_code ec;
    // Parent folders are created as needed, and an existing folder is accepted.
    std::filesystem::create_directories(run.profile_dir, ec);
    if (ec) return "cannot create the profile folder " + run.profile_dir + ": " + ec.message();
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "drawbase-demo-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern in place, so pattern then names the folder it
    // created.
    if (!mkdtemp(pattern.data())) return std::string("cannot create a temporary profile folder: ") + std::strerror(errno);
    run.profile_dir = pattern;
    run.remove_profile_dir = true;
  }
  // Set before AppNewEx, so it is already in the environment when the application starts.
  setenv("DRAWBASE_PROFILE_DIR", run.profile_dir.c_str(), 1);
  run.app = AppNewEx(nullptr, nullptr, u"demo.xml", 0, u"drawbase demo", 0, 0, nullptr);
  if (!run.app) return "the application could not be started";
  if (!Subscribe(run, run.app)) return "cannot subscribe to the application's notifications";
  return "";
}

std::string CreateDrawing(DemoRun& run) {
  run.drawing = AppDrawingNewEx(run.app, 1, 0, 0, 1);
  if (!run.drawing) return "the drawing could not be created";
  // The subscription comes before the roots are created, so notifications from creating the roots
  // are counted too.
  if (!Subscribe(run, run.drawing)) return "cannot subscribe to the drawing's notifications";
  if (!DrawingCreateRootGraphic(run.drawing)) return "the drawing's roots could not be created";
  run.root = DrawingGetModelRoot(run.drawing);
  if (!run.root) return "the drawing has no model root";
  return "";
}

struct NamedEntry {
  const char* name;
  const char* text;  // null: the entry holds no data
};

// A drawing's tables as the demo fills and checks them through the table framework: which
// slot, which profile section, and the data kind and generation of a fresh table that takes
// the section back.
struct DemoTable {
  int32_t slot;
  const char* section;
  BYTE data_kind;
  BYTE generation;
  const NamedEntry* entries;
  size_t count;
};

// Template macros, whose data is text owned by the table.
const NamedEntry kMacros[] = {{"Zoom all", "zoom extents"},
                              {"New layer", "layer new \"Layer %d\""},
                              {"Label area", "text \"Area: %area%\" at %centroid%"},
                              {"Grid 10", "grid spacing 10 10"}};
// SaveAndReload matches run.tables[k] to kDemoTables[k], so both follow this order.
const DemoTable kDemoTables[] = {
    {DB_DWG_TABLE_TEMPLATEMACROS, "TemplateMacros_Table", DB_TABLE_DATA_STRING, 2, kMacros, std::size(kMacros)},
};

// Line styles, saved and reloaded by the line style code itself.
struct DemoLineStyle {
  const char16_t* name;
  int count;
  double items[6];
};
// count says how many of the six items each style uses. The unused items are zero.
const DemoLineStyle kLineStyles[] = {
    {u"DASHED", 2, {0.5, -0.25}},
    {u"HIDDEN", 2, {0.25, -0.125}},
    {u"CENTER", 4, {1.25, -0.25, 0.25, -0.25}},
    {u"PHANTOM", 6, {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
    {u"DOT", 2, {0.0, -0.25}},
    {u"BORDER", 6, {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
};
constexpr const char* kLineStyleSection = "LineStyle_Table";

std::string FillTable(DemoRun& run, const DemoTable& demo_table) {
  HTABLE table = DrawingGetTableEx(run.drawing, demo_table.slot);
  if (!table) return "the drawing has no table in slot " + std::to_string(demo_table.slot);
  for (size_t i = 0; i < demo_table.count; ++i) {
    const NamedEntry& e = demo_table.entries[i];
    void* data = nullptr;
    DWORD size = 0;
    // The text is copied with its terminator into library memory. "grid spacing 10 10" has 18
    // characters, giving a size of 19. An entry without text is added with no data and size 0.
    if (e.text) {
      size = DWORD(std::strlen(e.text) + 1);
      data = DBAPINewEx(size);
      if (!data) return "out of memory filling the tables";
      std::memcpy(data, e.text, size);
    }
    // A string table owns its entries' text from here on.
    if (!TableEntryNew(table, e.name, data, size, FALSE)) {
      // Reached only when the table refused the entry, so the copy is still this code's to free.
      DBAPIDisposeEx(data);
      return std::string("cannot add \"") + e.name + "\" to " + demo_table.section;
    }
  }
  return "";
}

std::string FillTables(DemoRun& run) {
  // Line styles go through the line style calls instead of FillTable. The first refusal stops the
  // phase.
  HTABLE styles = LineStyleGetHandle(run.drawing);
  for (const DemoLineStyle& ls : kLineStyles)
    if (!LineStyleNew(styles, reinterpret_cast<const WCHAR*>(ls.name), 0, 1, ls.count, ls.items))
      return "cannot add a line style";
  for (const DemoTable& demo_table : kDemoTables) {
    std::string error = FillTable(run, demo_table);
    if (!error.empty()) return error;
  }
  return "";
}

// Seconds since the phase began, each time `done` of `total` crosses the next tenth.
void MarkTenth(DemoRun& run, std::vector<double>& tenths, uint64_t done, uint64_t total) {
  // The loop can record several tenths at once. With total 5000 and records of 1000, the first
  // call with done 1000 passes 10000 >= 5000 and 10000 >= 10000 and pushes two equal times. With
  // total 0 nothing is recorded.
  while (tenths.size() < 10 && total && done * 10 >= total * (tenths.size() + 1))
    tenths.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - run.phase_start).count());
}

// Graphics are added in notify records of kRecordSize graphics: the record gathers the tree
// notifications and delivers them when it closes, as a host does around a compound command.
std::string BuildGraphics(DemoRun& run) {
  cli::Progress progress("building graphics", run.options.graphics);
  for (uint64_t start = 0; start < run.options.graphics; start += kRecordSize) {
    // The last record may be short. For 2500 graphics the records cover 0–1000, 1000–2000 and
    // 2000–2500.
    uint64_t end = std::min(run.options.graphics, start + kRecordSize);
    {
      // Per the comment above, the record delivers its notifications when this scope closes. It
      // also closes when the loop returns early on a failed graphic.
      NotifyRecordScope scope(run.drawing);
      for (uint64_t i = start; i < end; ++i) {
        HGRAPHIC g = cli::DemoGraphic(run.drawing, i, 1000);
        if (!g || !GraphicAdd(run.root, g)) {
          GraphicDispose(&g);
          return "graphic " + std::to_string(i) + " could not be added (out of memory?)";
        }
      }
    }
    // Counted after the scope has closed, so records_closed is the number of records delivered.
    ++run.records_closed;
    progress.Update(end);
    MarkTenth(run, run.build_tenths, end, run.options.graphics);
    // Memory is sampled once every 64 records (64,000 graphics) and once more at the end.
    if ((run.records_closed & 63) == 0) run.SamplePeak();
  }
  progress.Finish();
  run.SamplePeak();
  return "";
}

// Recurses into every graphic, so the members of groups are counted too. A group counts as a group
// first, then an arc by its type, then a line if it has two vertices. Anything else counts as a
// polyline.
void CountTree(HGRAPHIC g, uint32_t depth, TreeCounts& c) {
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC child = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); child;
       child = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL)) {
    ++c.graphics;
    uint32_t id = GraphicGetID(child);
    c.min_id = std::min(c.min_id, id);
    c.max_id = std::max(c.max_id, id);
    c.depth = std::max(c.depth, depth + 1);
    uint32_t vertices = GraphicVertexCount(child, 0, DB_VRT_MASK_ALL);
    c.vertices += vertices;
    if (GraphicGetIsGroup(child))
      ++c.groups;
    else if (GraphicGetType(child) == DB_GRF_TYPE_ARC)
      ++c.arcs;
    else if (vertices == 2)
      ++c.lines;
    else
      ++c.polylines;
    CountTree(child, depth + 1, c);
  }
}

std::string WalkTree(DemoRun& run) {
  CountTree(run.root, 0, run.counts);
  // Only fewer graphics is an error. More is expected, because the members of groups are counted
  // as well.
  if (run.counts.graphics < run.options.graphics) return "the tree holds fewer graphics than were added";
  return "";
}

// Every graphic and every vertex of the tree is found again through its identifier.
bool LookUp(DemoRun& run, HGRAPHIC g, cli::Progress& progress) {
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC child = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); child;
       child = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL)) {
    if (DrawingMapGetGraphic(run.drawing, GraphicGetID(child)) != child) return false;
    ++run.graphics_found;
    DB_UINT_PTR vpos = 0;
    for (HVERTEX v = GraphicVertexFirst(child, &vpos, 0, DB_VRT_MASK_ALL); v;
         v = GraphicVertexNext(child, &vpos, 0, DB_VRT_MASK_ALL)) {
      uint32_t id = VertexGetID(v);
      if (id && DrawingMapGetVertex(run.drawing, id) == v) ++run.vertices_found;
    }
    // Progress and tenths are updated once every 4096 graphics to keep the walk cheap.
    if ((run.graphics_found & 4095) == 0) {
      progress.Update(run.graphics_found);
      MarkTenth(run, run.lookup_tenths, run.graphics_found, run.counts.graphics);
    }
    if (!LookUp(run, child, progress)) return false;
  }
  return true;
}

std::string LookUpAll(DemoRun& run) {
  cli::Progress progress("looking up identifiers", run.counts.graphics);
  if (!LookUp(run, run.root, progress)) return "a graphic was not found by its identifier";
  // The final call with done equal to total records whatever tenths are still missing.
  MarkTenth(run, run.lookup_tenths, run.counts.graphics, run.counts.graphics);
  return "";
}

// Entry names and data of a table, in identifier order.
std::vector<std::pair<std::string, std::string>> Entries(HTABLE table, bool text) {
  std::vector<std::pair<std::string, std::string>> out;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) {
    char name[512] = "";
    TableEntryGetName(table, id, name, sizeof name);
    BOOL wide = FALSE;
    const char* data = static_cast<const char*>(TableEntryGetData(table, id, &wide));
    out.emplace_back(name, text && data && !wide ? data : "");
  }
  return out;
}

// The styles of a line style table by name: flags, alignment and items.
std::map<std::u16string, std::vector<double>> StyleDefinitions(HTABLE table) {
  std::map<std::u16string, std::vector<double>> out;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) {
    WCHAR name[512];
    LineStyleGetName(table, LONG(id), name, 512);
    std::vector<double> def = {double(LineStyleGetFlags(table, LONG(id))),
                               double(LineStyleGetAlignment(table, LONG(id))),
                               LineStyleGetPatternLength(table, LONG(id))};
    double items[DB_LS_MAX_ITEMS];
    LONG n = LineStyleGetPattern(table, LONG(id), items);
    def.insert(def.end(), items, items + n);
    out[reinterpret_cast<const char16_t*>(name)] = def;
  }
  return out;
}

// Reads the line style section back into a fresh drawing and compares the styles by name.
std::string ReloadLineStyles(HTABLE original, HPROFILE in, TableCheck* check) {
  // The fresh drawing is disposed before any result is returned, whether the check passed or not.
  HDRAWING fresh = DrawingNewEx(0, 0);
  if (!fresh) return "cannot create a drawing to reload into";
  check->loaded = LineStyleTableLoadSectionFromINI(LineStyleGetHandle(fresh), in, kLineStyleSection);
  check->same = original && StyleDefinitions(original) == StyleDefinitions(LineStyleGetHandle(fresh));
  DrawingDispose(&fresh);
  // Negative counts are checked before the comparison, so a missing store module is reported ahead
  // of a difference.
  if (check->saved < 0 || check->loaded < 0) return "the table store module is missing";
  if (!check->same) return std::string("the reloaded ") + check->name + " differs from the saved one";
  return "";
}

// Saves the drawing's filled tables into sections of a profile file, reads the file back from
// disk into fresh tables and compares them entry by entry.
std::string SaveAndReload(DemoRun& run) {
  // Both passes use one file in the profile folder. The writable profile is disposed before the
  // file is opened again read-only, so the reload reads what was stored on disk.
  const char* file = "demo-tables.xml";
  HPROFILE out = dbLoadPrivateProfile(0, run.profile_dir.c_str(), file);
  if (!out) return "cannot open the profile for saving";
  HTABLE styles = LineStyleGetHandle(run.drawing);
  TableCheck style_check;
  style_check.name = kLineStyleSection;
  style_check.entries = styles ? TableCount(styles) : 0;
  style_check.saved = styles ? LineStyleSaveToINI(styles, out, kLineStyleSection, nullptr, 0, 0, FALSE) : -1;
  for (const DemoTable& demo_table : kDemoTables) {
    HTABLE table = DrawingGetTableEx(run.drawing, demo_table.slot);
    TableCheck check;
    check.name = demo_table.section;
    check.entries = table ? TableCount(table) : 0;
    check.saved = table ? TableSaveSectionToINI(table, out, demo_table.section, 0, FALSE) : -1;
    // The demo tables are pushed in kDemoTables order. The line style check is put in front of
    // them at the end, so the report lists line styles first.
    run.tables.push_back(check);
  }
  dbDisposePrivateProfile(&out);

  HPROFILE in = dbLoadPrivateProfile(DB_PROFILE_READONLY, run.profile_dir.c_str(), file);
  if (!in || dbProfileGetState(in) != DB_PROFILE_STATE_LOADED) {
    dbDisposePrivateProfile(&in);
    return "the saved profile could not be read back";
  }
  std::string error = ReloadLineStyles(styles, in, &style_check);
  for (size_t k = 0; k < std::size(kDemoTables) && error.empty(); ++k) {
    const DemoTable& demo_table = kDemoTables[k];
    HTABLE original = DrawingGetTableEx(run.drawing, demo_table.slot);
    std::string name = "demo_reload_" + std::to_string(k);
    // A fresh, separately named table is made for each section, with the data kind and generation
    // from the table description.
    HTABLE fresh = TableNew(name.c_str(), 0x104, 0, demo_table.data_kind, demo_table.generation, FALSE);
    if (!fresh) return "cannot create a table to reload into";
    TableCheck& check = run.tables[k];
    check.loaded = TableLoadSectionFromINI(fresh, in, demo_table.section, TRUE, FALSE);
    bool text = demo_table.data_kind == DB_TABLE_DATA_STRING;
    check.same = Entries(original, text) == Entries(fresh, text);
    TableDispose(&fresh, TRUE);
    if (check.saved < 0 || check.loaded < 0)
      error = "the table store module is missing";
    else if (!check.same)
      error = std::string("the reloaded ") + check.name + " differs from the saved one";
  }
  dbDisposePrivateProfile(&in);
  // The line style check is inserted even when an error is being returned, so run.tables always
  // starts with it once this point is reached.
  run.tables.insert(run.tables.begin(), style_check);
  return error;
}

// A digest of a tree in pre-order: kinds, the flags a file keeps, identifiers, layers, vertices.
uint64_t TreeDigest(HGRAPHIC root) {
  // Flags not in this mask are cleared before hashing, so these states on either tree do not
  // change the digest.
  const uint32_t kept = ~(DB_GRF_EXTENTS_DIRTY | DB_GRF_SELECTED | DB_GRF_ROOT | DB_GRF_DETACHED | DB_GRF_DIRTY);
  // Every byte fed to mix is xor-ed into h and multiplied by a constant, so both content and order
  // change the result.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  };
  std::vector<HGRAPHIC> stack{root};
  while (!stack.empty()) {
    HGRAPHIC g = stack.back();
    stack.pop_back();
    uint32_t fields[5] = {g->type, g->flags & kept, g->id, uint32_t(g->layer), g->vertex_count};
    mix(fields, sizeof fields);
    DB_UINT_PTR pos = 0;
    for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL)) {
      double xyz[3] = {v->x, v->y, v->z};
      mix(&v->id, sizeof v->id);
      mix(xyz, sizeof xyz);
    }
    std::size_t mark = stack.size();
    pos = 0;
    for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
      stack.push_back(c);
    // Children are reversed after pushing, so they pop in their own order and the walk stays
    // pre-order. Mixing the child count makes the shape count: a group with two members hashes
    // differently from three siblings.
    std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
    uint64_t children = stack.size() - mark;
    mix(&children, sizeof children);
  }
  return h;
}

// The drawn geometry of a tree in drawing order: for every graphic that is not a group or a
// container, its kind, layer and vertices. This is what a DXF file carries; it keeps no
// identifiers and no groups (their members are written in their place).
struct Leaf {
  uint32_t type;
  int64_t layer;
  std::vector<double> xyz;
};

// Uses the same pre-order stack walk as TreeDigest. The root, groups and containers add no leaf,
// but their children are still pushed, so members of groups appear in their place.
std::vector<Leaf> DrawnGeometry(HGRAPHIC root) {
  std::vector<Leaf> leaves;
  std::vector<HGRAPHIC> stack{root};
  while (!stack.empty()) {
    HGRAPHIC g = stack.back();
    stack.pop_back();
    if (g != root && g->type != DB_GRF_TYPE_GROUP && g->type != DB_GRF_TYPE_CONTAINER) {
      Leaf leaf{g->type, int64_t(g->layer), {}};
      DB_UINT_PTR pos = 0;
      for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL))
        leaf.xyz.insert(leaf.xyz.end(), {v->x, v->y, v->z});
      leaves.push_back(std::move(leaf));
    }
    std::size_t mark = stack.size();
    DB_UINT_PTR pos = 0;
    for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
      stack.push_back(c);
    std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
  }
  return leaves;
}

// Same drawn geometry; coordinates agree to 1e-9 of the drawing's size (an arc written as centre,
// radius and angles comes back through sines and cosines).
bool SameGeometry(HGRAPHIC a, HGRAPHIC b) {
  std::vector<Leaf> x = DrawnGeometry(a), y = DrawnGeometry(b);
  if (x.size() != y.size()) return false;
  // The scale is the largest absolute coordinate of the first tree, but at least 1. With
  // coordinates up to 5000 the allowed difference is 5e-6.
  double size = 1;
  for (const Leaf& l : x)
    for (double v : l.xyz) size = std::max(size, std::fabs(v));
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].type != y[i].type || x[i].layer != y[i].layer || x[i].xyz.size() != y[i].xyz.size()) return false;
    for (std::size_t k = 0; k < x[i].xyz.size(); ++k)
      if (!(std::fabs(x[i].xyz[k] - y[i].xyz[k]) <= 1e-9 * size)) return false;
  }
  return true;
}

bool IsDxfPath(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The extension is lowered first, so "PLAN.DXF" is recognised as DXF too.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".dxf";
}

std::string SaveAndReadBack(DemoRun& run) {
  const std::string& path = run.options.save;
  char error[1024] = "";
  // Both the save and the open count as success only when they return 1. error carries the
  // filter's message otherwise.
  if (GraphicFileSaveEx(run.root, run.drawing, run.app, path.c_str(), nullptr, error, sizeof error,
                        DB_FILTER_SELECT_EXTENSION, 0, nullptr) != 1)
    return "cannot save " + path + ": " + error;
  DrawingStruct* copy = AppDrawingNewEx(run.app, 0, 0, 0, 1);
  // The copy needs its roots before a file can be read into its model root.
  if (!copy || !DrawingCreateRootGraphic(copy)) return "cannot make a drawing to read into";
  int opened = GraphicFileOpenEx(nullptr, copy, run.app, path.c_str(), nullptr, error, sizeof error,
                                 DB_FILTER_SELECT_EXTENSION, 0, 0);
  // A native file keeps the whole tree; a DXF file keeps the drawn geometry.
  const bool dxf = IsDxfPath(path);
  bool same = opened == 1 && (dxf ? SameGeometry(run.root, DrawingGetModelRoot(copy))
                                  : TreeDigest(DrawingGetModelRoot(copy)) == TreeDigest(run.root));
  // The copy is removed from the application and disposed whether the read succeeded or not, after
  // the comparison has been made.
  AppDeleteDrawing(run.app, copy);
  DrawingDispose(&copy);
  if (opened != 1) return "cannot read back " + path + ": " + error;
  std::error_code ec;
  run.file_check = "saved to " + path + " (" + cli::FormatBytes(double(std::filesystem::file_size(path, ec))) +
                   ") and read back: " + (same ? (dxf ? "the same geometry (DXF keeps no groups or identifiers)" : "identical") : "DIFFERENT");
  return same ? "" : "the drawing read back from " + path + " differs from the one saved";
}

std::string DisposeAll(DemoRun& run) {
  // Memory is sampled while the drawing still exists, before everything is released.
  run.SamplePeak();
  run.ReleaseLibrary();
  // ReleaseLibrary passes &app to AppDispose, and app is expected to be null afterwards. A pointer
  // left behind is reported as a failure.
  if (run.app) return "the application was not disposed";
  return "";
}

// What a host does after closing a large drawing to hand the memory back at once.
std::string CompactHeaps(DemoRun&) {
  HeapsCompactAll();
  return "";
}

// ---- report -------------------------------------------------------------------------------

// The rate of each tenth of a phase, and the slowest tenth against the fastest.
void PrintTenths(const char* what, const std::vector<double>& tenths, uint64_t total) {
  // Rates are printed only when all ten tenths were recorded and there were at least 10 graphics.
  // Each tenth's rate is total/10 divided by its own seconds: with 1000 graphics, a tenth that
  // took 0.01 s shows 10,000 graphics/s.
  if (tenths.size() != 10 || total < 10) return;
  std::printf("  %s, graphics/s per tenth:", what);
  double slowest = 0, fastest = 0;
  for (size_t i = 0; i < tenths.size(); ++i) {
    double seconds = tenths[i] - (i ? tenths[i - 1] : 0.0);
    double rate = seconds > 0 ? double(total) / 10.0 / seconds : 0.0;
    if (i == 0 || rate < slowest) slowest = rate;
    if (i == 0 || rate > fastest) fastest = rate;
    std::printf(" %s", cli::FormatCount(uint64_t(rate)).c_str());
  }
  if (fastest > 0) std::printf("  (slowest %.0f %% of fastest)", 100.0 * slowest / fastest);
  std::printf("\n");
}

const cli::PhaseResult* FindPhase(const DemoRun& run, const char* name) {
  for (const cli::PhaseResult& p : run.timer.phases())
    if (p.name == name) return &p;
  return nullptr;
}

// Memory the process still holds once the drawing is gone, measured from where the building
// began, against what the building took from the system.
void PrintHeld(const DemoRun& run) {
  const cli::PhaseResult* build = FindPhase(run, "build graphics");
  const cli::PhaseResult* dispose = FindPhase(run, "dispose");
  const cli::PhaseResult* compact = FindPhase(run, "compact heaps");
  // Nothing is printed without the build or dispose phase, or when building took no memory. That
  // last case would also divide by zero.
  if (!build || !dispose || build->resident_delta <= 0) return;
  const double took = double(build->resident_delta);
  auto held = [&](const cli::PhaseResult* p) {
    // Measured from where building began, not from the start of the phase. If building starts at
    // 100 MB and takes 400 MB, and dispose ends at 150 MB, then 50 MB, or 12.5 %, is held.
    return double(int64_t(p->resident_end) - int64_t(build->resident_start));
  };
  std::printf("  memory: building took %s; held after dispose %s (%.1f %%)", cli::FormatBytes(took).c_str(),
              cli::FormatBytes(held(dispose)).c_str(), 100.0 * held(dispose) / took);
  if (compact)
    std::printf(", after HeapsCompactAll %s (%.1f %%)", cli::FormatBytes(held(compact)).c_str(),
                100.0 * held(compact) / took);
  std::printf("\n");
}

void PrintReport(const DemoRun& run) {
  const TreeCounts& c = run.counts;
  if (run.options.quiet) {
    std::printf("demo: %s graphics, %s vertices, %s notifications, %.3f s%s%s\n", cli::FormatCount(c.graphics).c_str(),
                cli::FormatCount(c.vertices).c_str(), cli::FormatCount(run.notifications.total).c_str(),
                run.timer.TotalSeconds(), run.file_check.empty() ? "" : "; ", run.file_check.c_str());
    return;
  }
  std::printf("drawbase demo\n");
  std::printf("  profile folder   %s%s\n", run.profile_dir.c_str(), run.remove_profile_dir ? " (removed)" : "");
  std::printf("\ngraphic tree (model root)\n");
  std::printf("  graphics   %12s  (depth %u)\n", cli::FormatCount(c.graphics).c_str(), c.depth);
  std::printf("  lines      %12s\n", cli::FormatCount(c.lines).c_str());
  std::printf("  arcs       %12s\n", cli::FormatCount(c.arcs).c_str());
  std::printf("  polylines  %12s\n", cli::FormatCount(c.polylines).c_str());
  std::printf("  groups     %12s\n", cli::FormatCount(c.groups).c_str());
  std::printf("  vertices   %12s\n", cli::FormatCount(c.vertices).c_str());
  if (c.graphics)
    std::printf("  identifiers %u..%u; %s graphics and %s vertices found again by identifier\n", c.min_id,
                c.max_id, cli::FormatCount(run.graphics_found).c_str(), cli::FormatCount(run.vertices_found).c_str());

  std::printf("\ntables saved to the profile and reloaded\n");
  for (const TableCheck& t : run.tables)
    std::printf("  %-22s %3u entries, %3d saved, %3d reloaded, %s\n", t.name.c_str(), t.entries, t.saved, t.loaded,
                t.same ? "identical" : "DIFFERENT");

  if (!run.file_check.empty()) std::printf("\ndrawing file\n  %s\n", run.file_check.c_str());
  if (!run.undo_check.empty()) std::printf("\nundo\n  %s\n", run.undo_check.c_str());

  std::printf("\nnotifications: %s delivered in %s notify records\n",
              cli::FormatCount(run.notifications.total).c_str(), cli::FormatCount(run.records_closed).c_str());
  for (uint32_t code = 0; code <= kHighestCode; ++code) {
    uint64_t n = run.notifications.by_code[code];
    if (!n) continue;
    std::string name = NotifyEngineGetCodeName(code);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::printf("  %4u %-34s %12s\n", code, name.c_str(), cli::FormatCount(n).c_str());
  }
  if (run.notifications.other) std::printf("  other codes %38s\n", cli::FormatCount(run.notifications.other).c_str());

  std::printf("\nphases\n");
  for (const cli::PhaseResult& p : run.timer.phases()) {
    std::printf("  %-24s %9.3f s  heap %12s  resident %12s", p.name.c_str(), p.seconds,
                cli::FormatBytes(double(p.heap_delta)).c_str(), cli::FormatBytes(double(p.resident_delta)).c_str());
    // A rate is shown only for phases that have a unit and measurable time.
    if (p.units && p.seconds > 0)
      std::printf("  %s %s/s", cli::FormatCount(uint64_t(double(p.units) / p.seconds)).c_str(), p.unit_name.c_str());
    std::printf("\n");
  }
  std::printf("  %-24s %9.3f s\n", "total", run.timer.TotalSeconds());
  PrintTenths("building", run.build_tenths, run.options.graphics);
  PrintTenths("looking up", run.lookup_tenths, run.counts.graphics);
  PrintHeld(run);
  std::printf("  peak resident memory %s", cli::FormatBytes(double(run.peak_resident)).c_str());
  if (c.graphics) {
    for (const cli::PhaseResult& p : run.timer.phases())
      if (p.name == "build graphics" && p.heap_delta > 0)
        std::printf("; %.0f heap bytes per graphic built", double(p.heap_delta) / double(c.graphics));
  }
  std::printf("\n");
}

int RunDemo(const std::vector<std::string>& args) {
  DemoRun run;
  std::string error = ParseOptions(args, &run.options);
  if (!error.empty()) return cli::UsageError(error);

  struct Phase {
    const char* name;
    std::string (*run)(DemoRun&);
    const char* unit;
  };
  // Later insertions at end() - 2 land just before "dispose", each after the earlier one. The
  // final order is: tables, optional file check, blocks, undo, dispose, compact heaps.
  std::vector<Phase> phases = {
      {"start application", &StartApplication, ""},
      {"create drawing", &CreateDrawing, ""},
      {"fill tables", &FillTables, ""},
      {"build graphics", &BuildGraphics, "graphics"},
      {"walk tree", &WalkTree, "graphics"},
      {"look up identifiers", &LookUpAll, "graphics"},
      {"save and reload tables", &SaveAndReload, ""},
      {"dispose", &DisposeAll, ""},
      {"compact heaps", &CompactHeaps, ""},
  };
  if (!run.options.save.empty())
    phases.insert(phases.end() - 2, Phase{"save and read back file", &SaveAndReadBack, "graphics"});
  phases.insert(phases.end() - 2, Phase{"blocks and print spaces", [](DemoRun& r) { return cli::DemoBlocks(r.options.quiet); }, ""});
  // The edit comes after the counting: the report's notifications are those of the building.
  phases.insert(phases.end() - 2, Phase{"undo and redo an edit", [](DemoRun& r) {
                  r.Unsubscribe();
                  return cli::DemoUndoRedo(r.app, r.drawing, &r.undo_check);
                }, ""});
  // A first sample sets a baseline before any phase runs.
  run.SamplePeak();
  for (const Phase& phase : phases) {
    run.timer.Begin(phase.name);
    run.phase_start = std::chrono::steady_clock::now();
    error = phase.run(run);
    // Building counts the graphics asked for; the later phases every graphic of the tree.
    uint64_t units = !*phase.unit ? 0 : phase.run == &BuildGraphics ? run.options.graphics : run.counts.graphics;
    run.timer.End(units, phase.unit);
    // Returning here leaves the cleanup to DemoRun's destructor.
    if (!error.empty()) return cli::Failure(std::string(phase.name) + ": " + error);
  }
  PrintReport(run);
  // Called before the destructor, which runs TearDown again and finds nothing left to remove.
  run.TearDown();
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("demo", "build a real drawing through the library and report what it did", kHelp, &RunDemo);
