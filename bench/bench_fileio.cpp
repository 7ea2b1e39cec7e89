// Drawing files. Native format: saving and opening drawings of 10,000 to 1,000,000 lines
// through the filter against writing and reading the same records as a raw binary dump (and
// building the same graphics from it); graphics per second each way and bytes per graphic.
// DXF: reading and writing 100,000 entities (lines, circles, arcs, light-weight polylines on 8
// layers) against a C++ parser that only reports entities (libdxflib) and, run as a process on
// the same file, python3-ezdxf reading it and building and writing it.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include <benchmark/benchmark.h>

#ifdef DRAWBASE_BENCH_DXFLIB
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#endif

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds the scratch folder and the one application that every benchmark in this file shares; its
// path includes the process id, so two runs at once write to different folders.
struct Scratch {
  std::string path = (fs::temp_directory_path() / ("drawbase-bench-fileio-" + std::to_string(getpid()))).string();
  AppStruct* app = nullptr;
  Scratch() {
    fs::create_directories(path + "/profile");
    // Overwrite is on, so any DRAWBASE_PROFILE_DIR already in the environment is replaced by the
    // scratch profile folder before the application is made.
    setenv("DRAWBASE_PROFILE_DIR", (path + "/profile").c_str(), 1);
    app = AppNewEx(nullptr, nullptr, u"bench_fileio.xml", 0, u"Bench", 0, 0, nullptr);
  }
  // The application is disposed first, then the whole scratch tree is removed, including every
  // file the benchmarks wrote; the error_code overload keeps a failed removal from throwing out of
  // the destructor.
  ~Scratch() {
    AppDispose(&app);
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Built on first call and destroyed at program exit, after all benchmarks have run.
Scratch& S() {
  static Scratch s;
  return s;
}

// Each drawing belongs to the shared application and gets a root graphic, so DrawingGetModelRoot
// has a parent to add graphics to.
DrawingStruct* NewDrawing() {
  DrawingStruct* d = AppDrawingNewEx(S().app, 0, 0, 0, 1);
  DrawingCreateRootGraphic(d);
  return d;
}

// The reverse of NewDrawing: the drawing leaves the application before it is disposed.
void Dispose(DrawingStruct* d) {
  AppDeleteDrawing(S().app, d);
  DrawingDispose(&d);
}

// A two-vertex general graphic; its layer is set before it is added to the parent.
void AddLine(HGRAPHIC parent, DrawingStruct* d, double x0, double y0, double x1, double y1, int32_t layer) {
  HGRAPHIC g = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicVertexAddEx(g, VertexNewEx(x0, y0, 0), 0, 0);
  GraphicVertexAddEx(g, VertexNewEx(x1, y1, 0), 0, 0);
  g->layer = layer;
  GraphicAdd(parent, g);
}

// A drawing of n lines, kept per size.
DrawingStruct* Lines(int64_t n) {
  // Drawings are cached by line count and searched linearly, since there are only a few sizes;
  // they are never disposed, so the save and open benchmarks for one size share the same drawing.
  static std::vector<std::pair<int64_t, DrawingStruct*>> made;
  for (auto& [k, d] : made)
    if (k == n) return d;
  DrawingStruct* d = NewDrawing();
  HGRAPHIC model = DrawingGetModelRoot(d);
  // Line i runs from (i % 1000, i / 1000) to half a unit right and a quarter up; for example i =
  // 2345 gives (345, 2) to (345.5, 2.25) on layer 1.
  for (int64_t i = 0; i < n; ++i) AddLine(model, d, double(i % 1000), double(i / 1000), i % 1000 + 0.5, i / 1000 + 0.25, int32_t(i % 8));
  made.emplace_back(n, d);
  return d;
}

// ---- native format against a raw dump --------------------------------------------------------

// The raw dump's record: the fields the native format keeps for a line, packed.
#pragma pack(push, 1)
struct RawVertex {
  // Packing removes padding: a vertex takes 2 + 4 + 24 = 30 bytes, a record 69, so one line is 69
  // + 2 × 30 = 129 bytes.
  uint16_t flags;
  uint32_t id;
  double x, y, z;
};
struct RawRecord {
  uint8_t type;
  uint32_t flags, regen, id;
  int32_t layer;
  uint32_t styles[6];
  int32_t blueprint;
  uint16_t states[2];
  uint32_t words[4];
  uint32_t vertices;
};
#pragma pack(pop)

// Records go into a buffer that is written out whenever it reaches 1 MiB; the closing fflush and
// fsync keep the time to reach the device inside the measurement.
void RawWrite(DrawingStruct* d, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<char> buf;
  buf.reserve(1 << 20);
  HGRAPHIC model = DrawingGetModelRoot(d);
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC g = GraphicFirst(model, &pos, 0, DB_GRF_MASK_ALL); g; g = GraphicNext(model, &pos, 0, DB_GRF_MASK_ALL)) {
    RawRecord r{g->type, g->flags, g->regen_method, g->id, g->layer, {uint32_t(g->pen), uint32_t(g->brush), uint32_t(g->text_style), uint32_t(g->style_3d), g->style_word[0], g->style_word[1]},
                g->blueprint_style, {g->type_state, g->type_state2}, {g->type_word[0], g->type_word[1], g->type_word[2], g->type_word[3]}, g->vertex_count};
    buf.insert(buf.end(), reinterpret_cast<char*>(&r), reinterpret_cast<char*>(&r) + sizeof r);
    DB_UINT_PTR vp = 0;
    for (HVERTEX v = GraphicVertexFirst(g, &vp, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &vp, 0, DB_VRT_MASK_ALL)) {
      RawVertex rv{v->flags, v->id, v->x, v->y, v->z};
      buf.insert(buf.end(), reinterpret_cast<char*>(&rv), reinterpret_cast<char*>(&rv) + sizeof rv);
    }
    // Checked only after a whole graphic is appended, so a single write can go slightly past 1
    // MiB.
    if (buf.size() >= (1 << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), f);
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
}

// Reads the whole file into memory in 64 KiB chunks, then walks it in order: a record, then as
// many vertex entries as its vertices field gives.
void RawRead(DrawingStruct* d, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  HGRAPHIC model = DrawingGetModelRoot(d);
  std::size_t at = 0;
  // Stops once less than a whole record remains.
  while (at + sizeof(RawRecord) <= bytes.size()) {
    RawRecord r;
    // The bytes are packed and may be unaligned, so they are copied out with memcpy instead of
    // being read in place.
    std::memcpy(&r, bytes.data() + at, sizeof r);
    at += sizeof r;
    // Type, regeneration method, flags, id and layer come back from the record; each vertex is
    // rebuilt from its coordinates, flags and id.
    HGRAPHIC g = GraphicNewEx(d, r.regen, r.type, nullptr, 0);
    g->flags = r.flags;
    g->id = r.id;
    g->layer = r.layer;
    for (uint32_t k = 0; k < r.vertices; ++k) {
      RawVertex rv;
      std::memcpy(&rv, bytes.data() + at, sizeof rv);
      at += sizeof rv;
      HVERTEX v = VertexNewEx(rv.x, rv.y, rv.z);
      v->flags = rv.flags;
      v->id = rv.id;
      GraphicVertexAddEx(g, v, 1, 0);
    }
    GraphicAdd(model, g);
  }
}

// For example, 1,000,000 lines in the raw dump make a 129,000,000-byte file, giving 129 bytes per
// graphic.
void Count(benchmark::State& state, const std::string& path) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes_per_graphic"] = double(fs::file_size(path)) / double(state.range(0));
}

// One file per size and format, such as lines-10000.dbd, so the open benchmark for a size reads
// what the save benchmark wrote.
std::string LinesFile(int64_t n, const char* ext) { return S().path + "/lines-" + std::to_string(n) + ext; }

// The filter is chosen by the file's extension; true only when the save returns 1.
bool SaveNative(DrawingStruct* d, const std::string& path, char* error, uint32_t len) {
  return GraphicFileSaveEx(DrawingGetModelRoot(d), d, S().app, path.c_str(), nullptr, error, len,
                           DB_FILTER_SELECT_EXTENSION, 0, nullptr) == 1;
}

void BM_NativeSaveOurs(benchmark::State& state) {
  DrawingStruct* d = Lines(state.range(0));
  std::string path = LinesFile(state.range(0), ".dbd");
  for (auto _ : state) {
    // Cleared on each iteration so that a skip reports only this save's message.
    char error[256] = "";
    if (!SaveNative(d, path, error, sizeof error)) state.SkipWithError(error);
  }
  Count(state, path);
}

void BM_NativeSaveBase(benchmark::State& state) {
  DrawingStruct* d = Lines(state.range(0));
  std::string path = LinesFile(state.range(0), ".raw");
  for (auto _ : state) RawWrite(d, path);
  Count(state, path);
}

void BM_NativeOpenOurs(benchmark::State& state) {
  std::string path = LinesFile(state.range(0), ".dbd");
  // Saves the file first when the open runs without an earlier save of that size.
  if (!fs::exists(path)) SaveNative(Lines(state.range(0)), path, nullptr, 0);
  for (auto _ : state) {
    // Making and disposing the drawing are left out of the timing, so only the open is measured.
    state.PauseTiming();
    DrawingStruct* d = NewDrawing();
    state.ResumeTiming();
    char error[256] = "";
    if (GraphicFileOpenEx(nullptr, d, S().app, path.c_str(), nullptr, error, sizeof error, DB_FILTER_SELECT_EXTENSION, 0,
                          0) != 1)
      state.SkipWithError(error);
    state.PauseTiming();
    Dispose(d);
    state.ResumeTiming();
  }
  Count(state, path);
}

void BM_NativeOpenBase(benchmark::State& state) {
  std::string path = LinesFile(state.range(0), ".raw");
  if (!fs::exists(path)) RawWrite(Lines(state.range(0)), path);
  for (auto _ : state) {
    state.PauseTiming();
    DrawingStruct* d = NewDrawing();
    state.ResumeTiming();
    RawRead(d, path);
    state.PauseTiming();
    Dispose(d);
    state.ResumeTiming();
  }
  Count(state, path);
}

// Each size: save ours and the dump, then open both (the files of that size are on disk).
#define NATIVE_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
// The open rows are registered at the end of the file, after the DXF rows, so they run after these
// saves and find the files on disk.
BENCHMARK(BM_NativeSaveOurs) NATIVE_SIZES;
BENCHMARK(BM_NativeSaveBase) NATIVE_SIZES;

// ---- DXF ----------------------------------------------------------------------------------

constexpr int kDxfEntities = 100000;

// 100,000 entities on 8 layers: a quarter each of lines, circles, arcs and 6-vertex polylines.
const std::string& DxfFile() {
  // The file is built once on first use; the drawing that produced it is disposed and only the
  // path is kept.
  static std::string path = [] {
    DrawingStruct* d = NewDrawing();
    HGRAPHIC model = DrawingGetModelRoot(d);
    for (int i = 0; i < kDxfEntities; ++i) {
      // For example, i = 401 gives x = 3.125 + 0.2 = 3.325, y = 2.5 + 0.11 = 2.61, layer 2, and
      // case 1.
      double x = (i % 400) * 3.125 + 0.1 * (i % 7), y = (i / 400) * 2.5 + 0.01 * (i % 13);
      int32_t layer = 1 + i % 8;
      HGRAPHIC g = nullptr;
      switch (i % 4) {
        // AddLine already sets the layer and adds the graphic, so the shared tail below is
        // skipped.
        case 0: AddLine(model, d, x, y, x + 1.75, y + 0.6, layer); continue;
        case 1:
          g = GraphicNewEx(d, 0, DB_GRF_TYPE_ARC, nullptr, 0);
          GraphicVertexAddEx(g, VertexNewEx(x, y, 0), 0, 0);
          GraphicVertexAddEx(g, VertexNewEx(x + 0.8, y, 0), 0, 0);
          // In case 1 the second and third vertices are equal; case 2 puts them 0.3 and 2.1
          // radians round the first point, at radius 0.6.
          GraphicVertexAddEx(g, VertexNewEx(x + 0.8, y, 0), 0, 0);
          break;
        case 2:
          g = GraphicNewEx(d, 0, DB_GRF_TYPE_ARC, nullptr, 0);
          GraphicVertexAddEx(g, VertexNewEx(x, y, 0), 0, 0);
          GraphicVertexAddEx(g, VertexNewEx(x + 0.6 * std::cos(0.3), y + 0.6 * std::sin(0.3), 0), 0, 0);
          GraphicVertexAddEx(g, VertexNewEx(x + 0.6 * std::cos(2.1), y + 0.6 * std::sin(2.1), 0), 0, 0);
          break;
        default:
          g = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
          for (int k = 0; k < 6; ++k) GraphicVertexAddEx(g, VertexNewEx(x + 0.3 * k, y + 0.2 * (k % 2), 0), 0, 0);
          break;
      }
      g->layer = layer;
      GraphicAdd(model, g);
    }
    std::string p = S().path + "/entities.dxf";
    GraphicFileSaveEx(model, d, S().app, p.c_str(), nullptr, nullptr, 0, DB_FILTER_SELECT_EXTENSION, 0, nullptr);
    Dispose(d);
    return p;
  }();
  return path;
}

// File size is reported in units of 10^6 bytes.
void DxfCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kDxfEntities);
  state.counters["file_MB"] = double(fs::file_size(DxfFile())) / 1e6;
}

void BM_DxfReadOurs(benchmark::State& state) {
  const std::string& path = DxfFile();
  for (auto _ : state) {
    state.PauseTiming();
    DrawingStruct* d = NewDrawing();
    state.ResumeTiming();
    char error[256] = "";
    if (GraphicFileOpenEx(nullptr, d, S().app, path.c_str(), nullptr, error, sizeof error, DB_FILTER_SELECT_EXTENSION, 0,
                          0) != 1)
      state.SkipWithError(error);
    state.PauseTiming();
    Dispose(d);
    state.ResumeTiming();
  }
  DxfCounters(state);
}

#ifdef DRAWBASE_BENCH_DXFLIB
// Counts only line, arc, circle and polyline callbacks; the check below requires these to add up
// to exactly kDxfEntities.
struct CountingAdapter : DL_CreationAdapter {
  long entities = 0;
  void addLine(const DL_LineData&) override { ++entities; }
  void addArc(const DL_ArcData&) override { ++entities; }
  void addCircle(const DL_CircleData&) override { ++entities; }
  void addPolyline(const DL_PolylineData&) override { ++entities; }
};

void BM_DxfReadBase(benchmark::State& state) {
  const std::string& path = DxfFile();
  for (auto _ : state) {
    CountingAdapter adapter;
    DL_Dxf dxf;
    // A failed parse and a wrong entity count both skip the row.
    if (!dxf.in(path, &adapter) || adapter.entities != kDxfEntities) state.SkipWithError("libdxflib did not read the file");
    benchmark::DoNotOptimize(adapter.entities);
  }
  DxfCounters(state);
}
BENCHMARK(BM_DxfReadBase)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The file is opened once, outside the timing; each iteration overwrites written.dxf with the same
// drawing.
void BM_DxfWriteOurs(benchmark::State& state) {
  const std::string& path = DxfFile();
  DrawingStruct* d = NewDrawing();
  GraphicFileOpenEx(nullptr, d, S().app, path.c_str(), nullptr, nullptr, 0, DB_FILTER_SELECT_EXTENSION, 0, 0);
  std::string out = S().path + "/written.dxf";
  for (auto _ : state) {
    char error[256] = "";
    if (GraphicFileSaveEx(DrawingGetModelRoot(d), d, S().app, out.c_str(), nullptr, error, sizeof error,
                          DB_FILTER_SELECT_EXTENSION, 0, nullptr) != 1)
      state.SkipWithError(error);
  }
  Dispose(d);
  DxfCounters(state);
}

// The outside library in its own process, timed by itself (interpreter start excluded): the
// script prints the seconds of the measured part.
void RunEzdxf(benchmark::State& state, const std::string& script) {
  // Skips the row when the system python3 cannot import ezdxf.
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    state.SkipWithError("python3-ezdxf is not installed for /usr/bin/python3");
    return;
  }
  std::string file = S().path + "/outside_dxf.py";
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  // The script gets the input DXF as argv[1] and an output path as argv[2]; its stderr is dropped,
  // so only the printed seconds reach fscanf.
  std::string cmd = "/usr/bin/python3 '" + file + "' '" + DxfFile() + "' '" + S().path + "/ezdxf.dxf' 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = -1;
    // Seconds stays -1 when the process cannot start or prints no number; the break then ends the
    // loop.
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    if (p) pclose(p);
    if (seconds < 0) {
      state.SkipWithError("ezdxf failed");
      break;
    }
    // Under UseManualTime the reported time is the script's own measurement, which leaves out
    // interpreter start, imports and, for the write script, the collecting read.
    state.SetIterationTime(seconds);
  }
  DxfCounters(state);
}

void BM_DxfReadEzdxf(benchmark::State& state) {
  RunEzdxf(state,
           "import sys, time, ezdxf\n"
           "t = time.perf_counter()\n"
           "ezdxf.readfile(sys.argv[1])\n"
           "print(time.perf_counter() - t)\n");
}

// Builds the same entities in a new document and writes it; the read that gives the entities
// is not timed.
void BM_DxfWriteBase(benchmark::State& state) {
  // The entities are collected before t0 is taken, so only building the new document and saving it
  // are timed.
  RunEzdxf(state,
           "import sys, time, ezdxf\n"
           "items = []\n"
           "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
           "    t = e.dxftype()\n"
           "    if t == 'LWPOLYLINE': items.append((t, e.dxf.layer, list(e.get_points('xy'))))\n"
           "    elif t == 'ARC': items.append((t, e.dxf.layer, (e.dxf.center, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle)))\n"
           "    elif t == 'CIRCLE': items.append((t, e.dxf.layer, (e.dxf.center, e.dxf.radius)))\n"
           "    elif t == 'LINE': items.append((t, e.dxf.layer, (e.dxf.start, e.dxf.end)))\n"
           "t0 = time.perf_counter()\n"
           "doc = ezdxf.new('R2000')\n"
           "msp = doc.modelspace()\n"
           "for t, layer, v in items:\n"
           "    a = {'layer': layer}\n"
           "    if t == 'LINE': msp.add_line(v[0], v[1], dxfattribs=a)\n"
           "    elif t == 'CIRCLE': msp.add_circle(v[0], v[1], dxfattribs=a)\n"
           "    elif t == 'ARC': msp.add_arc(v[0], v[1], v[2], v[3], dxfattribs=a)\n"
           "    else: msp.add_lwpolyline(v, dxfattribs=a)\n"
           "doc.saveas(sys.argv[2])\n"
           "print(time.perf_counter() - t0)\n");
}

BENCHMARK(BM_DxfReadOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two fixed iterations, since each one starts a separate interpreter process.
BENCHMARK(BM_DxfReadEzdxf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_DxfWriteOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DxfWriteBase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

// Registered last, so every size's .dbd and .raw file already exists from the save rows.
BENCHMARK(BM_NativeOpenOurs) NATIVE_SIZES;
BENCHMARK(BM_NativeOpenBase) NATIVE_SIZES;
