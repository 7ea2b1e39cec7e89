// Tables: name lookup in a 100,000-entry case-insensitive table against a hash map with a
// case-folding hash, and saving / loading a 100,000-entry profile section against writing and
// reading the same records with the XML library directly.
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Entry count shared by the lookup table, the query list, the hash map and the larger section
// size.
constexpr int kEntries = 100000;

// Scatters the index into a name; the product fits in int since 99,999 × 7919 is about 7.9e8.
// Example: i = 200 gives 1,583,800 % 1,000,003 = 583,797, so "Layer Name 583797".
std::string EntryName(int i) { return "Layer Name " + std::to_string(i * 7919 % 1000003); }

// Queries in another case than the stored names, in a scattered order.
const std::vector<std::string>& Queries() {
  static std::vector<std::string> q = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kEntries; ++i) {
      // The product is taken in int64_t because 99,999 × 31,337 exceeds int. Since 31,337 shares
      // no factor with 100,000, the indices form a permutation, so each stored name is queried
      // once per pass.
      std::string s = EntryName(int(int64_t(i) * 31337 % kEntries));
      // Upper-casing through unsigned char keeps toupper defined for bytes above 127. "Layer Name
      // 7919" becomes "LAYER NAME 7919", so every query must match case-insensitively.
      for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
      v.push_back(s);
    }
    return v;
  }();
  return q;
}

HTABLE LookupTable() {
  // Static, so the 100,000 insertions happen once, outside every timed loop, and the table lives
  // until exit.
  static HTABLE t = [] {
    HTABLE table = TableNew("bench_lookup", 64, DB_TABLE_NAMED, DB_TABLE_DATA_SHARED, 2, FALSE);
    // Entries carry no data (null, size 0); only their names are looked up.
    for (int i = 0; i < kEntries; ++i) TableEntryNew(table, EntryName(i).c_str(), nullptr, 0, 0);
    return table;
  }();
  return t;
}

void BM_NameLookup_Ours(benchmark::State& state) {
  HTABLE t = LookupTable();
  const auto& q = Queries();
  size_t i = 0;
  for (auto _ : state) {
    // The cursor starts from zero for each query, so every call is a fresh first-match search.
    DWORD cursor = 0;
    benchmark::DoNotOptimize(TableEntryGetIDFirst(t, &cursor, q[i].c_str()));
    // Wraps the query index so a run longer than 100,000 iterations cycles through the same
    // queries.
    if (++i == q.size()) i = 0;
  }
}
BENCHMARK(BM_NameLookup_Ours);

struct FoldHash {
  size_t operator()(const std::string& s) const {
    uint64_t h = 1469598103934665603ull;
    // Each byte is lower-cased before it is mixed in, so names that differ only in case hash
    // alike. FoldEq relies on this, since keys it calls equal must land in the same bucket.
    for (unsigned char c : s) h = (h ^ uint64_t(std::tolower(c))) * 1099511628211ull;
    return size_t(h);
  }
};
struct FoldEq {
  bool operator()(const std::string& a, const std::string& b) const {
    // Comparing sizes first lets strncasecmp stop at a.size() without reading past either string.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  }
};

void BM_NameLookup_Base(benchmark::State& state) {
  // Allocated and never deleted, so the map is built once and nothing tears it down at exit.
  // Values are i + 1, leaving 0 for a miss below.
  static auto* map = [] {
    auto* m = new std::unordered_map<std::string, uint32_t, FoldHash, FoldEq>;
    for (int i = 0; i < kEntries; ++i) m->emplace(EntryName(i), uint32_t(i + 1));
    return m;
  }();
  const auto& q = Queries();
  size_t i = 0;
  for (auto _ : state) {
    auto it = map->find(q[i]);
    benchmark::DoNotOptimize(it == map->end() ? 0u : it->second);
    if (++i == q.size()) i = 0;
  }
}
BENCHMARK(BM_NameLookup_Base);

// A scratch folder for the profile files, removed at exit.
struct ScratchFolder {
  // The process id in the folder name keeps concurrent runs from sharing files.
  std::string path = (std::filesystem::temp_directory_path() / ("drawbase-bench-" + std::to_string(getpid()))).string();
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of a destructor at exit.
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& BenchFolder() {
  // Made on first call and removed when static objects are destroyed at exit.
  static ScratchFolder folder;
  return folder.path;
}

// A table of `n` string entries, made once per size.
HTABLE SectionTable(int n) {
  static std::unordered_map<int, HTABLE> tables;
  // operator[] inserts a null handle for a new size, so a table is built only while that entry is
  // still null. 10,000 and 100,000 each get their own table.
  HTABLE& t = tables[n];
  if (!t) {
    HTABLE table = TableNew("bench_section", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
    for (int i = 0; i < n; ++i) {
      std::string value = std::to_string(i) + ",7,CONTINUOUS,0,Standard";
      // The value is copied with its terminator into a block from DBAPINewEx, and the size passed
      // includes that byte. "0,7,CONTINUOUS,0,Standard" is 25 characters, stored as 26 bytes.
      char* copy = static_cast<char*>(DBAPINewEx(value.size() + 1));
      std::memcpy(copy, value.c_str(), value.size() + 1);
      TableEntryNew(table, EntryName(i).c_str(), copy, DWORD(value.size() + 1), 0);
    }
    t = table;
  }
  return t;
}

// Entries per second; equal rates at both sizes show that the cost is linear.
void Rate(benchmark::State& state) {
  // The counter is the entry count per iteration; the iteration-invariant rate flag multiplies it
  // by iterations and divides by time. For example, 10,000 entries and 5 iterations in 0.5 s give
  // 100,000 entries/s.
  state.counters["entries/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SaveSection_Ours(benchmark::State& state) {
  HTABLE t = SectionTable(int(state.range(0)));
  // One profile handle serves every iteration, so each timed save rewrites the same section; the
  // handle is disposed after timing.
  HPROFILE p = dbLoadPrivateProfile(0, BenchFolder().c_str(), "ours.xml");
  for (auto _ : state) benchmark::DoNotOptimize(TableSaveSectionToINI(t, p, "Layer_Table", 0, FALSE));
  Rate(state);
  dbDisposePrivateProfile(&p);
}
BENCHMARK(BM_SaveSection_Ours)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond);

// The same records written with the XML library alone: build the document, write the file.
void BM_SaveSection_Base(benchmark::State& state) {
  HTABLE t = SectionTable(int(state.range(0)));
  std::string path = BenchFolder() + "/base.xml";
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("profile").append_child("section");
    section.append_attribute("name").set_value("Layer_Table");
    DWORD cursor = 0;
    // Walks the table with a cursor from its first entry until the returned ID is 0.
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
      char name[256];
      TableEntryGetName(t, id, name, sizeof name);
      pugi::xml_node r = section.append_child("record");
      r.append_attribute("id").set_value(id);
      r.append_attribute("name").set_value(name);
      r.append_attribute("type").set_value(8);
      // The entry's stored string becomes the record's text.
      r.append_child(pugi::node_pcdata).set_value(static_cast<const char*>(TableEntryGetData(t, id, nullptr)));
    }
    benchmark::DoNotOptimize(doc.save_file(path.c_str()));
  }
  Rate(state);
}
BENCHMARK(BM_SaveSection_Base)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond);

void BM_LoadSection_Ours(benchmark::State& state) {
  HPROFILE p = dbLoadPrivateProfile(0, BenchFolder().c_str(), "ours.xml");
  // The file is written once before the loop, so only loading is timed.
  TableSaveSectionToINI(SectionTable(int(state.range(0))), p, "Layer_Table", 0, FALSE);
  dbDisposePrivateProfile(&p);
  for (auto _ : state) {
    // A fresh profile handle each time, so the file is parsed as at start-up.
    p = dbLoadPrivateProfile(0, BenchFolder().c_str(), "ours.xml");
    HTABLE t = TableNew("bench_load", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
    benchmark::DoNotOptimize(TableLoadSectionFromINI(t, p, "Layer_Table", TRUE, FALSE));
    // Disposing the table each iteration makes every load start from an empty table.
    TableDispose(&t, TRUE);
    dbDisposePrivateProfile(&p);
  }
  Rate(state);
}
BENCHMARK(BM_LoadSection_Ours)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond);

// The same records read with the XML library alone into a table.
void BM_LoadSection_Base(benchmark::State& state) {
  HPROFILE p = dbLoadPrivateProfile(0, BenchFolder().c_str(), "ours.xml");
  TableSaveSectionToINI(SectionTable(int(state.range(0))), p, "Layer_Table", 0, FALSE);
  dbDisposePrivateProfile(&p);
  // Reads the file written by the library's own save, so both loaders parse the same input.
  std::string path = BenchFolder() + "/ours.xml";
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_file(path.c_str());
    HTABLE t = TableNew("bench_load", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
    for (pugi::xml_node s : doc.document_element().children("section"))
      for (pugi::xml_node r : s.children("record")) {
        const char* v = r.child_value();
        size_t n = std::strlen(v) + 1;
        char* copy = static_cast<char*>(DBAPINewEx(n));
        std::memcpy(copy, v, n);
        // When TableEntryNew returns false, the copy is freed here.
        if (!TableEntryNew(t, r.attribute("name").as_string(), copy, DWORD(n), 0)) DBAPIDisposeEx(copy);
      }
    TableDispose(&t, TRUE);
  }
  Rate(state);
}
BENCHMARK(BM_LoadSection_Base)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond);

}  // namespace
