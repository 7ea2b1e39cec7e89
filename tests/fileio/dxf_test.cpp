// The DXF filter: round trips through our own reader, through an independent reader and from an
// independent writer; damaged and hostile files; what cannot be carried is reported by kind.
#include "fileio/drawing_fixture.h"

#include <drawbase/colour.h>
#include <drawbase/layer.h>
#include <drawbase/units.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

using namespace fileiotest;

namespace {

// Rounds to six decimals before printing, so values that differ only below 1e-6 print the same.
// Adding 0.0 and the "-0.000000" check both make a negative zero print as 0.000000, whichever
// reader produced it.
std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", std::round(v * 1e6) / 1e6 + 0.0);
  return std::string(text) == "-0.000000" ? "0.000000" : text;
}

// Flattens the points into space-separated numbers, three per point.
std::string Points(const std::vector<std::array<double, 3>>& pts) {
  std::string s;
  for (const auto& p : pts)
    for (double c : p) s += (s.empty() ? "" : " ") + Num(c);
  return s;
}

// A layer as DXF names it: its name in the layer table; the number for a layer the table does
// not hold, "0" for layer 0.
std::string LayerLabel(HDRAWING d, int32_t id) {
  WCHAR w[256] = {};
  // Each UTF-16 unit is narrowed with a char cast, so a name comes out intact only when it is
  // ASCII.
  if (id > 0 && LayerGetName(d, DWORD(id), w, 256) > 0) {
    std::string name;
    for (const WCHAR* c = w; *c; ++c) name.push_back(char(*c));
    return name;
  }
  // A zero or negative ID gives "0"; a positive ID without a name gives its number, for example
  // "57".
  return id <= 0 ? "0" : std::to_string(id);
}

// The model space as the outside reader prints it: one sorted line per entity (layer, line
// type, kind, coordinates), then the layers in use.
std::string Describe(HAPP app, HDRAWING d) {
  std::vector<std::string> lines;
  // Starts with "0", so layer 0 is listed even when no graphic uses it.
  std::vector<std::string> layers{"0"};
  HTABLE ls = LineStyleGetHandle(d);
  // An iterative walk: each stack entry is a group together with the offset summed from the
  // matrices above it.
  std::vector<std::pair<HGRAPHIC, std::array<double, 3>>> stack{{DrawingGetModelRoot(d), {0, 0, 0}}};
  while (!stack.empty()) {
    auto [parent, shift] = stack.back();
    stack.pop_back();
    DB_UINT_PTR pos = 0;
    for (HGRAPHIC g = GraphicFirst(parent, &pos, 0, DB_GRF_MASK_ALL); g; g = GraphicNext(parent, &pos, 0, DB_GRF_MASK_ALL)) {
      std::array<double, 3> s = shift;
      // Only the translation elements are added, and that is all the fixtures' group matrices
      // carry besides the diagonal of ones.
      if (g->matrix)
        for (int k = 0; k < 3; ++k) s[k] += g->matrix->m[12 + k];
      if (g->type == DB_GRF_TYPE_GROUP) {
        // Groups print no line of their own. Their children are listed as top-level entities,
        // shifted by the summed offset.
        stack.push_back({g, s});
        continue;
      }
      std::vector<std::array<double, 3>> p;
      DB_UINT_PTR vp = 0;
      for (HVERTEX v = GraphicVertexFirst(g, &vp, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &vp, 0, DB_VRT_MASK_ALL))
        p.push_back({v->x + s[0], v->y + s[1], v->z + s[2]});
      std::string layer = LayerLabel(d, g->layer);
      if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
      std::string lt = "BYLAYER";
      // Only pen IDs above 1 are looked up in the pen table; any other ID leaves the line type as
      // BYLAYER.
      const auto* pen = g->pen > 1 ? static_cast<const DbPenStyle*>(TableEntryGetData(AppGetTableEx(app, 4), DWORD(g->pen), nullptr))
                                   : nullptr;
      // A pen with a positive line style is printed under that style's name in ASCII upper case,
      // for example "DASHDOT_T". The style -2 and other non-positive styles stay BYLAYER.
      if (pen && pen->lineStyle > 0) {
        WCHAR name[300] = {};
        LineStyleGetName(ls, pen->lineStyle, name, 300);
        lt.clear();
        for (const WCHAR* c = name; *c; ++c) lt.push_back(char(*c >= 'a' && *c <= 'z' ? *c - 32 : *c));
      }
      std::string head = layer + " " + lt + " ";
      // The arc's vertices are taken as centre, start and end, with the radius measured in the XY
      // plane from the centre to the start.
      if (g->type == DB_GRF_TYPE_ARC) {
        double r = std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]);
        auto deg = [&](const std::array<double, 3>& q) {
          double a = std::atan2(q[1] - p[0][1], q[0] - p[0][0]) * 180 / M_PI;
          // atan2 gives values in (-180, 180], and negative ones are moved up by 360 so that
          // angles print in [0, 360).
          return Num(a < 0 ? a + 360 : a);
        };
        // A start equal to the end prints as a full circle, as with the second arc of
        // FillDxfDrawing.
        if (p[1] == p[2])
          lines.push_back(head + "CIRCLE " + Points({p[0]}) + " " + Num(r));
        else
          lines.push_back(head + "ARC " + Points({p[0]}) + " " + Num(r) + " " + deg(p[1]) + " " + deg(p[2]));
      } else if (p.size() == 2) {
        lines.push_back(head + "LINE " + Points(p));
      } else {
        // A polyline of at least four points whose last point equals its first prints as closed,
        // without the repeated point. The five-point rectangle becomes "POLY 1" with four points.
        bool closed = p.size() >= 4 && p.front() == p.back();
        if (closed) p.pop_back();
        lines.push_back(head + "POLY " + (closed ? "1 " : "0 ") + Points(p));
      }
    }
  }
  // Sorting makes the text independent of entity order, which a round trip does not have to keep.
  std::sort(lines.begin(), lines.end());
  std::sort(layers.begin(), layers.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  out += "layers ";
  for (std::size_t i = 0; i < layers.size(); ++i) out += (i ? "," : "") + layers[i];
  return out + "\n";
}

// Lines, arcs, a circle, open and closed polylines, a 3D polyline, a dashed line style and a
// group whose matrix moves its children.
// The graphics are on layers of the drawing's table: "0", "Walls" (hidden, palette colour 3),
// "doors" (frozen and locked) and a layer ID the table does not hold (written by its number).
void FillDxfDrawing(HAPP app, HDRAWING d) {
  HGRAPHIC model = DrawingGetModelRoot(d);
  const int32_t walls = int32_t(LayerNew(d, u"Walls", 0, 0, 0, DB_COLOR_PALETTE(3), 1, 0, 0.0, -1));
  const int32_t doors = int32_t(LayerNew(d, u"doors", 1, 1, 1, DB_COLOR_PALETTE(7), 1, 0, 0.0, -1));
  const int32_t layer_of[3] = {walls, doors, 57};
  const double dash[] = {0.5, -0.25, 0.0, -0.25};
  LONG dashed = LineStyleNew(LineStyleGetHandle(d), u"DASHDOT_T", 0, 1, 4, dash);
  // Nine lines spread over the three layers. i = 0, 4 and 8 get the dashed pen and the rest keep
  // no pen. The 1/3 fractions are checked only to the six decimals Num prints.
  for (int i = 0; i < 9; ++i) {
    HGRAPHIC g = AddGraphic(d, model, DB_GRF_TYPE_GENERAL, {i * 0.1, 1.0 / 3 + i, 0, 1e5 + i, -2.5, 0});
    g->layer = layer_of[i % 3];
    if (i % 4 == 0) g->pen = PenWith(app, dashed, -3);
  }
  AddGraphic(d, model, DB_GRF_TYPE_ARC, {1, 1, 0, 3, 1, 0, 1, 3, 0})->layer = doors;
  // Start and end are the same point, so this arc prints as a CIRCLE of radius 1.
  AddGraphic(d, model, DB_GRF_TYPE_ARC, {-5, 2, 0, -4, 2, 0, -4, 2, 0})->layer = 1;
  // A closed rectangle: five points, the last repeating the first.
  AddGraphic(d, model, DB_GRF_TYPE_GENERAL, {0, 0, 0, 4, 0, 0, 4, 3, 0, 0, 3, 0, 0, 0, 0})->layer = walls;
  // All points share z = 1.5, while the next polyline's z changes from point to point.
  AddGraphic(d, model, DB_GRF_TYPE_GENERAL, {0, 0, 1.5, 1, 2, 1.5, 7, 7, 1.5});
  AddGraphic(d, model, DB_GRF_TYPE_GENERAL, {0, 0, 0, 1, 2, 3, 4, 5, 6.5});
  HGRAPHIC group = AddGraphic(d, model, DB_GRF_TYPE_GROUP, {});
  group->matrix = MatrixNewEx();
  for (int k = 0; k < 16; k += 5) group->matrix->m[k] = 1;
  group->matrix->m[12] = 10;
  group->matrix->m[13] = -20;
  // The group's offset (10, -20) is added, so this line is described, and written, from (11, -19)
  // to (12, -18).
  AddGraphic(d, group, DB_GRF_TYPE_GENERAL, {1, 1, 0, 2, 2, 0})->layer = doors;
}

// Runs the outside tool; its output, or nullopt (with the reason) when it cannot run.
std::optional<std::string> Outside(const std::string& mode, const std::string& path, std::string* why) {
  // The path is put in single quotes for the shell, and the tool's errors are merged into its
  // output.
  std::string cmd = "/usr/bin/python3 " + std::string(DRAWBASE_SOURCE_DIR) + "/tests/fileio/dxf_outside.py " + mode +
                    " '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *why = "cannot start /usr/bin/python3";
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  // 127 is the shell's exit code for a command it cannot find. Exit 3 from the script is also
  // taken to mean the reader is missing, and both cases lead the tests to skip instead of fail.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 127)) {
    *why = "the outside DXF reader (python3-ezdxf for /usr/bin/python3) is not installed";
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "the outside tool failed: " + out;
    // A failure still returns text, marked as failed, so the caller's comparison fails and shows
    // the tool's output instead of skipping.
    return std::string("(failed) ") + out;
  }
  return out;
}

using Dxf = FileFixture;

TEST_F(Dxf, WrittenFilesReadBackTheSameThroughUsAndTheOutsideReader) {
  Doc doc(NewApp());
  FillDxfDrawing(doc.app, doc.drawing);
  // Described before saving, so the text reflects the drawing as it was built.
  const std::string expected = Describe(doc.app, doc.drawing);
  std::string path = root + "/out.dxf";
  char error[256] = "";
  ASSERT_EQ(Save(doc, path, error, sizeof error), 1) << error;

  // A fresh application, so the drawing read back shares no tables with the first one.
  Doc back(NewApp());
  ASSERT_EQ(Open(back, path, error, sizeof error), 1) << error;
  EXPECT_EQ(Describe(back.app, back.drawing), expected);
  // The layers came back into the layer table with their state.
  const DWORD walls = LayerGetID(back.drawing, u"WALLS"), doors = LayerGetID(back.drawing, u"Doors");
  ASSERT_TRUE(walls && doors);
  EXPECT_FALSE(LayerGetVisible(back.drawing, walls));
  EXPECT_FALSE(LayerGetFrozen(back.drawing, walls));
  EXPECT_EQ(LayerGetColor(back.drawing, walls), DB_COLOR_PALETTE(3));
  EXPECT_TRUE(LayerGetVisible(back.drawing, doors));
  EXPECT_TRUE(LayerGetFrozen(back.drawing, doors));
  EXPECT_TRUE(LayerGetReadOnly(back.drawing, doors));
  // Layer 57, which was written by its number, comes back as a layer with that name.
  EXPECT_TRUE(LayerGetID(back.drawing, u"57"));

  std::string why;
  std::optional<std::string> outside = Outside("dump", path, &why);
  // The reader's own round trip is checked above, so a machine without the outside reader still
  // tests it.
  if (!outside) GTEST_SKIP() << why;
  EXPECT_EQ(*outside, expected);
}

TEST_F(Dxf, FilesOfTheOutsideWriterReadWithTheSameEntities) {
  std::string path = root + "/outside.dxf", why;
  // In "make" mode the tool writes the file and prints its own description of what it wrote.
  std::optional<std::string> expected = Outside("make", path, &why);
  if (!expected) GTEST_SKIP() << why;
  Doc doc(NewApp());
  char error[256] = "";
  // The filter reports skipped content on standard error, which is captured here for the checks
  // below.
  testing::internal::CaptureStderr();
  int opened = Open(doc, path, error, sizeof error);
  std::string report = testing::internal::GetCapturedStderr();
  ASSERT_EQ(opened, 1) << error;
  // The layers line of the outside reader lists every declared layer, ours those in use.
  std::string entities = expected->substr(0, expected->rfind("layers "));
  std::string ours = Describe(doc.app, doc.drawing);
  EXPECT_EQ(ours.substr(0, ours.rfind("layers ")), entities);
  // What was not carried over is said, one line per kind.
  EXPECT_NE(report.find("1 TEXT skipped"), std::string::npos) << report;
  EXPECT_NE(report.find("1 INSERT skipped"), std::string::npos) << report;
  EXPECT_NE(report.find("1 block definition (BLOCK) skipped"), std::string::npos) << report;
  // The drawing opened here has a linear unit of 1 mm.
  EXPECT_EQ(UnitsGetLinearUnitInMm(DrawingGetTableEx(doc.drawing, 0)), 1.0);
}

TEST_F(Dxf, DamagedAndHostileFilesFailClearlyAndChangeNothing) {
  Doc doc(NewApp());
  FillDxfDrawing(doc.app, doc.drawing);
  std::string good_path = root + "/good.dxf";
  ASSERT_EQ(Save(doc, good_path), 1);
  const std::string good = ReadWholeFile(good_path);
  const std::string entities = "0\nSECTION\n2\nENTITIES\n";
  // Wraps the given groups in a minimal ENTITIES section followed by EOF. Each group is a code
  // line followed by a value line.
  auto file = [&](const std::string& body) { return entities + body + "0\nENDSEC\n0\nEOF\n"; };
  struct Case {
    std::string what, text, reason;
  } cases[] = {
      {"cut inside a group", good.substr(0, good.size() / 2 + 1), "damaged"},
      {"cut before EOF", good.substr(0, good.rfind("  0\nEOF")), "without EOF"},
      {"cut inside the entities", good.substr(0, good.find("LINE") + 40), "damaged"},
      {"a coordinate that is no number", file("0\nLINE\n8\n0\n10\nabc\n20\n0\n11\n1\n21\n1\n"), "not a finite number"},
      {"a coordinate that is not finite", file("0\nLINE\n10\nnan\n20\n0\n11\n1\n21\n1\n"), "not a finite number"},
      {"an absurd coordinate", file("0\nLINE\n10\n1e308\n20\n0\n11\n1\n21\n1\n"), "not a finite number"},
      {"a group code that is no number", file("0\nLINE\nx\n0\n"), "not a group code"},
      {"a circle without radius", file("0\nCIRCLE\n10\n0\n20\n0\n40\n0\n"), "radius"},
      {"a polyline without SEQEND", file("0\nPOLYLINE\n70\n0\n0\nVERTEX\n10\n1\n20\n1\n"), "SEQEND"},
      {"a section without ENDSEC", entities + "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nEOF\n", "ENDSEC"},
      {"no sections at all", "0\nLINE\n", "outside any section"},
      {"a name that is not UTF-8",
       "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1027\n0\nENDSEC\n" + file("0\nLINE\n8\n\xC3\x28\n10\n0\n20\n0\n"),
       "UTF-8"},
      {"a binary file", std::string(8, 'x') + std::string("Binary DXF\r\n\x1a\0", 14) + std::string(100, '\x01'), "binary"},
  };
  // A separate drawing holding one line. Every failing open must leave it exactly as before is
  // described, and this is checked after all the cases.
  Doc target(NewApp());
  AddGraphic(target.drawing, target.model(), DB_GRF_TYPE_GENERAL, {0, 0, 0, 1, 1, 1});
  const std::string before = Describe(target.app, target.drawing);
  std::string path = root + "/bad.dxf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Truncates and rewrites the same path for each case; the temporary stream is flushed and
    // closed at the end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    char error[256] = "";
    // Every case must fail with 0, and the message must contain that case's reason text.
    EXPECT_EQ(Open(target, path, error, sizeof error), 0);
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
  }
  EXPECT_EQ(Describe(target.app, target.drawing), before);

  // A polyline that claims a huge vertex count holds only the vertices it has.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << file("0\nLWPOLYLINE\n90\n4000000000\n10\n1\n20\n2\n10\n3\n20\n4\n10\n5\n20\n6\n");
  ASSERT_EQ(Open(target, path), 1);
  // A search instead of a full comparison, so other lines in the description do not matter.
  EXPECT_NE(Describe(target.app, target.drawing)
                .find("POLY 0 1.000000 2.000000 0.000000 3.000000 4.000000 0.000000 5.000000 6.000000 0.000000\n"),
            std::string::npos)
      << Describe(target.app, target.drawing);
}

TEST_F(Dxf, ConvertCommandGoesBetweenFormatsByExtension) {
  Doc doc(NewApp());
  FillDxfDrawing(doc.app, doc.drawing);
  std::string dxf = root + "/in.dxf", native = root + "/mid.dbd", again = root + "/again.dxf";
  ASSERT_EQ(Save(doc, dxf), 1);
  CliResult r = RunCli({"convert", dxf, native});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = RunCli({"convert", native, again});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Going from DXF to native and back to DXF must give byte-for-byte the same file as the first
  // DXF.
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(dxf));
  r = RunCli({"info", native});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 15 matches the top-level graphics of FillDxfDrawing: 9 lines, 2 arcs, 3 polylines and 1 group.
  EXPECT_NE(r.out.find("15 in model space"), std::string::npos) << r.out;
  r = RunCli({"filters"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The space after DBNATIVE keeps it from matching only as the start of DBNATIVESTG.
  for (const char* name : {"DBDXF", "DBNATIVE ", "DBNATIVESTG"}) EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
  r = RunCli({"convert", root + "/missing.dxf", root + "/x.dbd"});
  // A source that cannot be read gives exit 1, and the error output names the file.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("missing.dxf"), std::string::npos) << r.err;
  r = RunCli({"convert", dxf});
  // convert without a destination argument gives exit 2.
  EXPECT_EQ(r.exit_code, 2);
}

}  // namespace
