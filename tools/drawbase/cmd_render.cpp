// drawbase render [DRAWING] [--graphics N] [--size WxH] [--dpi N] [--format png|svg|pdf] -o FILE:
// opens a drawing file (or builds the demo drawing), fits a viewport on an image device to it,
// redraws it and writes the picture.
#include "command.h"

#include <drawbase/device.h>
#include <drawbase/drawing.h>
#include <drawbase/extents.h>
#include <drawbase/graphic.h>
#include <drawbase/redraw.h>
#include <drawbase/viewport.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_drawing.h"
#include "drawing_files.h"
#include "progress.h"
#include "view_session.h"

namespace {

const char kHelp[] =
    "Usage: drawbase render [DRAWING] [--graphics N] [--size WxH] [--dpi N] [--format png|svg|pdf] -o FILE\n"
    "\n"
    "Opens DRAWING with the installed file filters (see 'drawbase filters'), or without it builds\n"
    "the demo drawing (see 'drawbase demo --help': lines, quarter arcs, polylines and groups,\n"
    "here on a square grid), fits its model space to the page keeping its proportions, redraws\n"
    "it and writes the picture to FILE.\n"
    "\n"
    "Examples:\n"
    "  drawbase render plan.dxf -o plan.png\n"
    "  drawbase render --graphics 100000 --size 3200x2400 -o grid.svg\n"
    "\n"
    "Options:\n"
    "  --graphics N      graphics of the demo drawing, 1 to 100000000 (default 10000); not with DRAWING\n"
    "  --size WxH        picture size in pixels (points for PDF), 1 to 32768 each (default 1600x1200)\n"
    "  --dpi N           resolution of the picture, 1 to 2400 (default 96)\n"
    "  --format F        png, svg or pdf (default: from the extension of FILE, else png)\n"
    "  -o, --output FILE the picture to write; it is written beside its place and renamed over\n"
    "                    it, so a failure leaves no partial file and an existing file as it was\n"
    "\n"
    "A progress bar is shown on standard error while a large drawing is built and drawn, when\n"
    "that is a terminal. Prints the path of the picture and the time taken. Exit codes: 0\n"
    "success, 1 the work failed (the message says why), 2 bad usage.\n";

// Filled by ParseArgs; the defaults are the ones kHelp promises. A format of 0 means no --format
// was given, and ParseArgs then picks one from the output file's extension.
struct Options {
  std::string input;  // the drawing file to open; empty: build the demo drawing
  // Set only by --graphics, so a DRAWING together with --graphics is rejected even when the count
  // given equals the default.
  bool graphics_given = false;
  uint64_t graphics = 10000;
  int32_t width = 1600, height = 1200, dpi = 96;
  int32_t format = 0;
  std::string output;
};

// Accepts only a whole number inside [lo, hi] read by cli::ParseNumber, and writes *value only
// then. For example "12.5" fails the floor test and "0" fails lo = 1.
bool ParseWhole(const std::string& text, double lo, double hi, double* value) {
  double v;
  if (!cli::ParseNumber(text, &v) || v != std::floor(v) || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// Matching is exact and lowercase only. "PNG", an empty name or anything unknown gives 0, which
// callers read as "no format".
int32_t FormatNamed(const std::string& name) {
  if (name == "png") return DB_IMAGE_PNG;
  if (name == "svg") return DB_IMAGE_SVG;
  if (name == "pdf") return DB_IMAGE_PDF;
  return 0;
}

// Used only for the report line; any value other than SVG or PDF prints as PNG.
const char* FormatName(int32_t format) {
  return format == DB_IMAGE_SVG ? "SVG" : format == DB_IMAGE_PDF ? "PDF" : "PNG";
}

// One pass over the arguments. The next argument is read up front as the value (empty when there
// is none), and the ++i at the loop's end skips it once an option has used it. Returns cli::kOk or
// the code from cli::UsageError.
int ParseArgs(const std::vector<std::string>& args, Options* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : "";
    double v;
    if (a == "--graphics") {
      if (!has_value || !ParseWhole(value, 1, 1e8, &v)) return cli::UsageError("--graphics takes a count from 1 to 100000000");
      o->graphics = uint64_t(v);
      o->graphics_given = true;
    } else if (a == "--size") {
      // Splits at the first 'x': "1600x1200" gives 1600 by 1200, while "1600" or "x1200" is
      // rejected.
      size_t x = value.find('x');
      double w = 0, h = 0;
      if (!has_value || x == std::string::npos || !ParseWhole(value.substr(0, x), 1, 32768, &w) ||
          !ParseWhole(value.substr(x + 1), 1, 32768, &h))
        return cli::UsageError("--size takes WIDTHxHEIGHT in pixels, 1 to 32768 each (e.g. 1600x1200)");
      o->width = int32_t(w), o->height = int32_t(h);
    } else if (a == "--dpi") {
      if (!has_value || !ParseWhole(value, 1, 2400, &v)) return cli::UsageError("--dpi takes a resolution from 1 to 2400");
      o->dpi = int32_t(v);
    } else if (a == "--format") {
      // The assignment doubles as the test: an unknown name stores 0 and is rejected.
      if (!has_value || !(o->format = FormatNamed(value))) return cli::UsageError("--format takes png, svg or pdf");
    } else if (a == "-o" || a == "--output") {
      if (!has_value || value.empty()) return cli::UsageError(a + " takes the path of the picture to write");
      o->output = value;
    } else if (!a.empty() && a[0] != '-' && o->input.empty()) {
      o->input = a;
      continue;  // a drawing file takes no value
    } else {
      return cli::UsageError("unknown argument '" + a + "' (see 'drawbase render --help')");
    }
    // Skips the value the option just used.
    ++i;
  }
  // Checked after the loop, so the order of DRAWING and --graphics on the command line does not
  // matter.
  if (!o->input.empty() && o->graphics_given)
    return cli::UsageError("--graphics builds the demo drawing: give it or a DRAWING to open, not both");
  if (o->output.empty()) return cli::UsageError("no output file: give -o FILE (see 'drawbase render --help')");
  // With no --format, the text after the last dot of FILE is lowercased, so "plan.SVG" gives SVG;
  // no dot or an unknown extension falls back to PNG.
  if (!o->format) {
    size_t dot = o->output.rfind('.');
    std::string ext = dot == std::string::npos ? "" : o->output.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    o->format = FormatNamed(ext);
    if (!o->format) o->format = DB_IMAGE_PNG;
  }
  return cli::kOk;
}

using Session = cli::ViewSession;

// Makes a new drawing with a model root and adds o.graphics demo graphics to it. Returns an empty
// string on success, else the message for cli::Failure.
std::string Build(Session& s, const Options& o) {
  s.drawing = DrawingNewEx(0, 0);
  if (!s.drawing || !DrawingCreateRootGraphic(s.drawing)) return "the drawing could not be created";
  HGRAPHIC root = DrawingGetModelRoot(s.drawing);
  // A square grid, so that the picture shows the graphics rather than a strip of them.
  auto columns = uint64_t(std::ceil(std::sqrt(double(o.graphics))));
  cli::Progress progress("building graphics", o.graphics);
  for (uint64_t i = 0; i < o.graphics; ++i) {
    HGRAPHIC g = cli::DemoGraphic(s.drawing, i, columns);
    // A graphic that was made but not taken by the root is disposed here before returning.
    if (!g || !GraphicAdd(root, g)) {
      GraphicDispose(&g);
      return "graphic " + std::to_string(i) + " could not be added (out of memory?)";
    }
    // The bar moves only on every 4096th graphic, the first one included, so updating it costs
    // little next to the building.
    if ((i & 4095) == 0) progress.Update(i);
  }
  progress.Finish();
  return "";
}

// Opens the session's viewport on a new image device of the picture size, then frames the model
// extents with a margin. It must follow Build or OpenFile, because the extents are read from the
// model root.
std::string Fit(Session& s, const Options& o) {
  if (!s.Open(DeviceNewImage(o.width, o.height, o.dpi, DB_DEVICE_SCREEN, o.format), o.width, o.height))
    return "the viewport or its picture could not be created (out of memory?)";
  ViewportSetLOGPIXELSX(s.vp, o.dpi);
  const ExtentsStruct* e = GraphicGetExtents(DrawingGetModelRoot(s.drawing), nullptr, nullptr, 0, 0, 0, 0);
  // A drawing with nothing in model space has no valid extents to fit.
  if (!ExtentsIsValid(e)) return "the drawing has nothing to show";
  // A margin of 2% keeps lines on the edge of the drawing inside the picture.
  const double* b = e->box;
  // The box is read as x min, x max, y min, y max, z min, z max. The 1e-9 keeps the margin above
  // zero when the drawing is flat in x or y; x from 0 to 500 gives mx = 10.000000001.
  double mx = (b[1] - b[0]) * 0.02 + 1e-9, my = (b[3] - b[2]) * 0.02 + 1e-9;
  // Only x and y get the margin; the z range is passed through unchanged.
  if (!ViewportSetExtentsEx(s.vp, b[0] - mx, b[2] - my, b[4], b[1] + mx, b[3] + my, b[5],
                            DB_VIEW_KEEP_CENTER | DB_VIEW_ISOTROPIC | DB_VIEW_WIDEN))
    return "the drawing's extents cannot be fitted into the picture";
  return "";
}

// The pass asks the filter about every graphic it is about to draw: the progress bar follows.
struct Drawn {
  // Points at the bar owned by Run's inner block, which outlives the redraw that uses it.
  cli::Progress* progress;
  uint64_t count = 0;
};

// Filter callback for DrawingRedraw. It counts each graphic offered and moves the bar every 4096
// of them; it always returns 1, so nothing is filtered out.
int CountDrawn(GraphicStruct*, void* data) {
  auto* d = static_cast<Drawn*>(data);
  if ((++d->count & 4095) == 0) d->progress->Update(d->count);
  return 1;  // draw it with its whole subtree
}

// Parses the options, builds or opens the drawing, fits the view, redraws, writes the picture and
// reports. Each failing step returns cli::Failure with its message.
int Run(const std::vector<std::string>& args) {
  if (cli::WantsHelp(args)) {
    std::fputs(kHelp, stdout);
    return cli::kOk;
  }
  Options o;
  if (int rc = ParseArgs(args, &o); rc != cli::kOk) return rc;
  // Starts after parsing, so the total covers building or opening, fitting, drawing and writing.
  auto start = std::chrono::steady_clock::now();
  // The file session (its application and filters) outlives the view of its drawing.
  std::unique_ptr<cli::FileSession> files;
  // Declared after files, so it is destroyed before the file session it depends on.
  Session s;
  // The total for the progress bar: the demo count, or the number of model graphics counted in the
  // opened file.
  uint64_t graphics = o.graphics;
  if (o.input.empty()) {
    if (std::string error = Build(s, o); !error.empty()) return cli::Failure(error);
  } else {
    files = std::make_unique<cli::FileSession>();
    s.drawing = files->NewDrawing();
    if (!s.drawing) return cli::Failure("the application or its drawing could not be created");
    if (std::string error = cli::OpenFile(*files, s.drawing, o.input); !error.empty()) return cli::Failure(error);
    graphics = cli::CountGraphics(s.drawing).model;
  }
  if (std::string error = Fit(s, o); !error.empty()) return cli::Failure(error);
  // The "drawing" time runs from here to the end, so it includes writing the picture.
  auto drawn_at = std::chrono::steady_clock::now();
  int32_t shown = 0;
  {
    cli::Progress progress("drawing", graphics);
    Drawn drawn{&progress};
    // The return value is what the report gives as the number of graphics drawn.
    shown = DrawingRedraw(s.drawing, s.vp, nullptr, 1, &CountDrawn, &drawn, 1);
    progress.Finish();
  }
  if (!DeviceWriteImage(s.dc, o.output.c_str()))
    return cli::Failure("cannot write '" + o.output + "' (is its folder there and writable?)");
  auto end = std::chrono::steady_clock::now();
  std::chrono::duration<double> total = end - start, drawing = end - drawn_at;
  std::printf("%s\n", o.output.c_str());
  std::printf("%d x %d %s, %s graphics drawn in %.3f s (%.3f s with %s the drawing)\n", o.width, o.height,
              FormatName(o.format), cli::FormatCount(uint64_t(shown)).c_str(), drawing.count(), total.count(),
              o.input.empty() ? "building" : "opening");
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("render", "draw a drawing file or the demo drawing into a PNG, SVG or PDF picture", kHelp, &Run);
