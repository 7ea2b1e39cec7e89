// Style tables in the profile: saving and loading 1,000 line styles and 1,000 brush styles
// through the style code (record format, table store, profile lock, atomic write) against the
// XML library writing and reading the same records directly.
#include <drawbase/brush.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each of the two style tables is filled with this many styles, and every save or load below
// handles that many records.
constexpr int kStyles = 1000;

// A folder in the system temporary directory whose name carries the process id. Two runs at the
// same time therefore never share files.
struct ScratchFolder {
  std::string path =
      (std::filesystem::temp_directory_path() / ("drawbase-bench-styles-" + std::to_string(getpid()))).string();
  ScratchFolder() { std::filesystem::create_directories(path); }
  // The error_code overload of remove_all is used, so a folder that cannot be removed at exit
  // reports nothing instead of throwing.
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The folder is made on first use and removed when the program ends. Every profile file of the run
// lives in it.
const std::string& Folder() {
  static ScratchFolder folder;
  return folder.path;
}

// The number after the prefix is i * 7919 % 100003, so names do not follow index order. For
// example, i = 1 gives "… 7919" and i = 13 gives "… 2944" (102947 % 100003). Each char is widened
// to a char16_t, which suits these ASCII names.
std::u16string Name(const char* prefix, int i) {
  std::string s = std::string(prefix) + " " + std::to_string(i * 7919 % 100003);
  return std::u16string(s.begin(), s.end());
}

// The table is built once, on first call, and shared by every line-style benchmark. A style has n
// = 2, 4, 6 or 8 items (by i % 4), which fits items[8]. Item signs alternate starting positive:
// for i = 0 the items are 0.5 * 1 / 3 ≈ 0.167 and -0.125 * 2 / 3 ≈ -0.083.
HTABLE LineStyles() {
  static HTABLE t = [] {
    HTABLE table = TableNew("bench_line_styles", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
    for (int i = 0; i < kStyles; ++i) {
      double items[8];
      int n = 2 + (i % 4) * 2;
      for (int k = 0; k < n; ++k) items[k] = (k % 2 ? -0.125 : 0.5) * (1 + (i + k) % 7) / 3.0;
      LineStyleNew(table, Name("Line style", i).c_str(), 0, 1, n, items);
    }
    return table;
  }();
  return t;
}

// Also built once and shared, with three kinds chosen by i % 10. 0 gives a hatch, 1 gives a
// 32-byte bitmap, and the other eight in ten get one dashed line pattern.
HTABLE BrushStyles() {
  static HTABLE t = [] {
    HTABLE table = TableNew("bench_brush_styles", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
    for (int i = 0; i < kStyles; ++i) {
      std::u16string name = Name("Brush style", i);
      if (i % 10 == 0) {
        DWORD id = BrushStyleNew(table, name.c_str(), DB_BRUSH_HATCH);
        BrushStyleSetBitmap(table, id, DB_BRUSH_HATCH, nullptr, 0, 3);
      } else if (i % 10 == 1) {
        DWORD id = BrushStyleNew(table, name.c_str(), DB_BRUSH_BITMAP);
        unsigned char bits[32];
        // The bytes depend on i, so no two bitmap styles are alike.
        for (int k = 0; k < 32; ++k) bits[k] = static_cast<unsigned char>(i * k);
        BrushStyleSetBitmap(table, id, DB_BRUSH_BITMAP, bits, sizeof bits, 0);
      } else {
        DWORD id = BrushStyleNew(table, name.c_str(), DB_BRUSH_LINES);
        const double dashes[] = {0.25, -0.125, 0.0, -0.125};
        BrushStyleAddPattern(table, id, BrushPatternNew(0.7853981633974483, 0, 0, -0.1, 0.1, 4, dashes));
      }
    }
    return table;
  }();
  return t;
}

// Gathers what differs between line and brush styles (table, section name, save, load, clear), so
// one set of helpers serves both.
struct Kind {
  HTABLE (*table)();
  const char* section;
  LONG (*save)(HTABLE, HPROFILE, const char*);
  LONG (*load)(HTABLE, HPROFILE, const char*);
  void (*clear)(HTABLE);
};

LONG SaveLines(HTABLE t, HPROFILE p, const char* s) { return LineStyleSaveToINI(t, p, s, nullptr, 0, 0, FALSE); }
LONG SaveBrushes(HTABLE t, HPROFILE p, const char* s) { return BrushStyleSaveToINI(t, p, s, 0, 0, FALSE); }
// Line tables get no step before TableDispose here, while brush tables go through
// BrushStyleTableClear first.
void ClearLines(HTABLE) {}
void ClearBrushes(HTABLE t) { BrushStyleTableClear(t, 1); }

const Kind kLines{&LineStyles, "LineStyle_Table", &SaveLines, &LineStyleTableLoadSectionFromINI, &ClearLines};
const Kind kBrushes{&BrushStyles, "BrushStyle_Table", &SaveBrushes, &BrushStyleTableLoadSectionFromINI, &ClearBrushes};

// kIsIterationInvariantRate multiplies the count by the iterations and divides by the elapsed
// time, so the counter reads records per second.
void Rate(benchmark::State& state, int64_t records) {
  state.counters["entries/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}

// The records our save wrote, as (name, value), read back with the XML library once.
struct Record {
  std::string name, value;
};
// Writes `file` through our save, then returns the name and text of each record in the section
// named k.section. LoadOurs and LoadBase call it to create the file they read.
std::vector<Record> SavedRecords(const Kind& k, const std::string& file) {
  HPROFILE p = dbLoadPrivateProfile(0, Folder().c_str(), file.c_str());
  k.save(k.table(), p, k.section);
  dbDisposePrivateProfile(&p);
  pugi::xml_document doc;
  doc.load_file((Folder() + "/" + file).c_str());
  std::vector<Record> out;
  for (pugi::xml_node s : doc.document_element().children("section"))
    if (std::string(s.attribute("name").as_string()) == k.section)
      for (pugi::xml_node r : s.children("record")) out.push_back({r.attribute("name").as_string(), r.child_value()});
  return out;
}

// One profile handle serves every iteration, and the rate uses the count returned by the last
// save.
void SaveOurs(benchmark::State& state, const Kind& k) {
  HPROFILE p = dbLoadPrivateProfile(0, Folder().c_str(), "ours.xml");
  LONG n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = k.save(k.table(), p, k.section));
  Rate(state, n);
  dbDisposePrivateProfile(&p);
}

// The same records written with the XML library alone: the texts as our save made them.
void SaveBase(benchmark::State& state, const Kind& k) {
  std::vector<Record> records = SavedRecords(k, "records.xml");
  std::string path = Folder() + "/base.xml";
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("profile").append_child("section");
    section.append_attribute("name").set_value(k.section);
    // Ids count up from 1, and every record gets type 8.
    uint32_t id = 0;
    for (const Record& r : records) {
      pugi::xml_node e = section.append_child("record");
      e.append_attribute("id").set_value(++id);
      e.append_attribute("name").set_value(r.name.c_str());
      e.append_attribute("type").set_value(8);
      e.append_child(pugi::node_pcdata).set_value(r.value.c_str());
    }
    // The whole document is rebuilt and written in each iteration, as our save does.
    benchmark::DoNotOptimize(doc.save_file(path.c_str()));
  }
  Rate(state, int64_t(records.size()));
}

void LoadOurs(benchmark::State& state, const Kind& k) {
  std::string file = std::string(k.section) + ".xml";
  // Called only for the file it writes; the returned records are dropped.
  SavedRecords(k, file);
  LONG n = 0;
  for (auto _ : state) {
    // A fresh profile handle each time, so the file is parsed as when a drawing is made.
    HPROFILE p = dbLoadPrivateProfile(0, Folder().c_str(), file.c_str());
    // A fresh table in each iteration, cleared and disposed before the next, so entries never
    // build up between iterations.
    HTABLE t = TableNew("bench_load_styles", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
    benchmark::DoNotOptimize(n = k.load(t, p, k.section));
    k.clear(t);
    TableDispose(&t, TRUE);
    dbDisposePrivateProfile(&p);
  }
  Rate(state, n);
}

// The same document read with the XML library alone, each record's text kept in a table.
void LoadBase(benchmark::State& state, const Kind& k) {
  std::string file = std::string(k.section) + ".xml";
  // The record count is taken once, for the rate.
  size_t n = SavedRecords(k, file).size();
  std::string path = Folder() + "/" + file;
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_file(path.c_str());
    // Each value is copied into a DBAPINewEx block for the table. The copy is released here only
    // when TableEntryNew reports failure.
    HTABLE t = TableNew("bench_load_base", 0x104, 0, DB_TABLE_DATA_STRING, 2, FALSE);
    for (pugi::xml_node s : doc.document_element().children("section"))
      for (pugi::xml_node r : s.children("record")) {
        const char* v = r.child_value();
        size_t len = std::strlen(v) + 1;
        char* copy = static_cast<char*>(DBAPINewEx(len));
        std::memcpy(copy, v, len);
        if (!TableEntryNew(t, r.attribute("name").as_string(), copy, DWORD(len), 0)) DBAPIDisposeEx(copy);
      }
    TableDispose(&t, TRUE);
  }
  Rate(state, int64_t(n));
}

// Each pair runs the same kind through our code and through the XML library alone, in the same
// run.
void BM_SaveLineStyles_Ours(benchmark::State& s) { SaveOurs(s, kLines); }
void BM_SaveLineStyles_Base(benchmark::State& s) { SaveBase(s, kLines); }
void BM_LoadLineStyles_Ours(benchmark::State& s) { LoadOurs(s, kLines); }
void BM_LoadLineStyles_Base(benchmark::State& s) { LoadBase(s, kLines); }
void BM_SaveBrushStyles_Ours(benchmark::State& s) { SaveOurs(s, kBrushes); }
void BM_SaveBrushStyles_Base(benchmark::State& s) { SaveBase(s, kBrushes); }
void BM_LoadBrushStyles_Ours(benchmark::State& s) { LoadOurs(s, kBrushes); }
void BM_LoadBrushStyles_Base(benchmark::State& s) { LoadBase(s, kBrushes); }
BENCHMARK(BM_SaveLineStyles_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLineStyles_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLineStyles_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLineStyles_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBrushStyles_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBrushStyles_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBrushStyles_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBrushStyles_Base)->Unit(benchmark::kMillisecond);

}  // namespace
