// drawbase demo: builds a drawing through the public functions and reports what it holds.
//
// Each part of the demonstration is one step function over a DemoRun (options, the drawing,
// its root, the counts gathered), so that further parts slot in between building and the
// report without touching the others.
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "progress.h"

namespace {

const char kHelp[] =
    "Usage: drawbase demo [--graphics N]\n"
    "\n"
    "Builds a drawing through the library's public functions and prints a summary of its\n"
    "graphic tree.\n"
    "\n"
    "  --graphics N   number of graphics to add to the model root (default 1000): lines with\n"
    "                 two vertices, and every fourth one a polyline of five vertices; every\n"
    "                 hundredth graphic is a group holding a line and a polyline\n"
    "\n"
    "Every graphic gets an identifier and enters the drawing's identifier map; the summary\n"
    "counts the tree by kind, checks that each identifier finds its graphic again and reports\n"
    "the time taken. A progress bar is shown on standard error for long builds on a terminal.\n"
    "\n"
    "Exit codes: 0 success, 1 the drawing could not be built, 2 bad usage.\n";

struct DemoOptions {
  uint64_t graphics = 1000;
};

struct TreeCounts {
  uint64_t lines = 0, polylines = 0, groups = 0, vertices = 0, graphics = 0;
  uint32_t min_id = UINT32_MAX, max_id = 0;
  uint32_t depth = 0;
};

struct DemoRun {
  DemoOptions options;
  DrawingStruct* drawing = nullptr;
  HGRAPHIC root = nullptr;
  TreeCounts counts;
  double build_seconds = 0;
  uint64_t lookups_checked = 0;

  ~DemoRun() {
    GraphicDumpAll(&root);
    DrawingDispose(&drawing);
  }
};

// Parses the options; an empty string on success, else the usage error.
std::string ParseOptions(const std::vector<std::string>& args, DemoOptions* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--graphics") {
      if (i + 1 >= args.size()) return "--graphics needs a number";
      const std::string& v = args[++i];
      char* end = nullptr;
      errno = 0;
      unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || errno || v[0] == '-' || n > 100000000ull)
        return "--graphics takes a count from 0 to 100000000, not '" + v + "'";
      out->graphics = n;
    } else {
      return "unknown option '" + a + "' (see 'drawbase demo --help')";
    }
  }
  return "";
}

// The model root: a container owned by the drawing, with an identifier and its map entry.
bool MakeRoot(DemoRun& run) {
  run.drawing = DrawingNewEx(0, 0);
  if (!run.drawing) return false;
  run.root = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  if (!run.root) return false;
  prGraphicSetFlags(run.root, prGraphicGetFlags(run.root) | DB_GRF_ROOT);
  return GraphicSetParent(run.root, run.drawing) && GraphicSetTreeIDs(run.root, run.drawing) &&
         DrawingMapAddGraphic(run.drawing, run.root);
}

HGRAPHIC NewShape(double x, double y, int points) {
  HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  if (!g) return nullptr;
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  for (int i = 0; i < points; ++i) {
    v.x = x + i;
    v.y = y + (i % 2);
    if (!GraphicVertexAdd(g, &v)) {
      GraphicDispose(&g);
      return nullptr;
    }
  }
  return g;
}

bool AddGraphics(DemoRun& run) {
  cli::Progress progress("adding graphics", run.options.graphics);
  auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < run.options.graphics; ++i) {
    double x = double(i % 1000) * 2, y = double(i / 1000) * 2;
    HGRAPHIC g = nullptr;
    if (i % 100 == 99) {
      g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
      HGRAPHIC line = NewShape(x, y, 2), poly = NewShape(x, y, 5);
      if (g && line && poly && GraphicAdd(g, line) && GraphicAdd(g, poly)) {
        line = poly = nullptr;
      } else {
        GraphicDispose(&line);
        GraphicDispose(&poly);
        GraphicDispose(&g);
      }
    } else {
      g = NewShape(x, y, i % 4 == 3 ? 5 : 2);
    }
    if (!g || !GraphicAdd(run.root, g)) {
      GraphicDispose(&g);
      return false;
    }
    if ((i & 1023) == 0) progress.Update(i);
  }
  progress.Finish();
  run.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

void CountTree(HGRAPHIC g, uint32_t depth, TreeCounts& c) {
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC child = GraphicFirst(g, &pos, 0, 0); child; child = GraphicNext(g, &pos, 0, 0)) {
    ++c.graphics;
    uint32_t id = GraphicGetID(child);
    if (id < c.min_id) c.min_id = id;
    if (id > c.max_id) c.max_id = id;
    if (depth + 1 > c.depth) c.depth = depth + 1;
    uint32_t vertices = GraphicVertexCount(child, 0, DB_VRT_MASK_ALL);
    c.vertices += vertices;
    if (GraphicGetIsGroup(child))
      ++c.groups;
    else if (vertices == 2)
      ++c.lines;
    else
      ++c.polylines;
    CountTree(child, depth + 1, c);
  }
}

// Every graphic of the tree is found again through its identifier.
uint64_t CheckLookups(DemoRun& run, HGRAPHIC g, bool* ok) {
  uint64_t n = 0;
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC child = GraphicFirst(g, &pos, 0, 0); child; child = GraphicNext(g, &pos, 0, 0)) {
    if (DrawingMapGetGraphic(run.drawing, GraphicGetID(child)) != child) *ok = false;
    n += 1 + CheckLookups(run, child, ok);
  }
  return n;
}

void PrintSummary(const DemoRun& run) {
  const TreeCounts& c = run.counts;
  std::printf("model root #%u: %s graphics below it, %s direct children, depth %u\n",
              GraphicGetID(run.root), cli::FormatCount(c.graphics).c_str(),
              cli::FormatCount(GraphicCount(run.root, 0, 1)).c_str(), c.depth);
  std::printf("  lines      %12s\n", cli::FormatCount(c.lines).c_str());
  std::printf("  polylines  %12s\n", cli::FormatCount(c.polylines).c_str());
  std::printf("  groups     %12s\n", cli::FormatCount(c.groups).c_str());
  std::printf("  vertices   %12s\n", cli::FormatCount(c.vertices).c_str());
  if (c.graphics)
    std::printf("identifiers %u..%u, next %u; %s found again by identifier\n", c.min_id, c.max_id,
                DrawingGetNextID(run.drawing, 0), cli::FormatCount(run.lookups_checked).c_str());
  std::printf("built in %.3f s", run.build_seconds);
  if (run.build_seconds > 0 && run.options.graphics)
    std::printf(" (%s graphics/s)", cli::FormatCount(uint64_t(double(run.options.graphics) / run.build_seconds)).c_str());
  std::printf("\n");
}

int RunDemo(const std::vector<std::string>& args) {
  DemoRun run;
  std::string error = ParseOptions(args, &run.options);
  if (!error.empty()) return cli::UsageError(error);
  if (!MakeRoot(run)) return cli::Failure("could not create the drawing and its model root");
  if (!AddGraphics(run)) return cli::Failure("could not add the graphics (out of memory?)");
  CountTree(run.root, 0, run.counts);
  bool ok = true;
  run.lookups_checked = CheckLookups(run, run.root, &ok);
  if (!ok) return cli::Failure("a graphic was not found by its identifier");
  PrintSummary(run);
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("demo", "build a drawing of lines and polylines and print its tree", kHelp, &RunDemo);
