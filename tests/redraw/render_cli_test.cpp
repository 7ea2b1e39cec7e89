// drawbase render end to end: the demo drawing as PNG, SVG and PDF pictures that read back,
// and the failures a user meets (bad usage, an unwritable place) leaving no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "common/pictures.h"
#include "common/run_cli.h"

namespace fs = std::filesystem;

TEST(RenderCommand, WritesPicturesThatReadBack) {
  std::string dir = FreshFolder("render_pictures");
  std::string png = dir + "/demo.png";
  CliResult r = RunCli({"render", "--graphics", "400", "--size", "320x240", "-o", png});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(png), std::string::npos);
  EXPECT_NE(r.out.find("400 graphics drawn"), std::string::npos) << r.out;
  Picture picture;
  ASSERT_TRUE(ReadPng(png, &picture));
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 240);
  // Lines were drawn, and the picture is mostly paper.
  size_t inked = picture.CountOther(0x00FFFFFF);
  EXPECT_GT(inked, 1000u);
  EXPECT_LT(inked, size_t(320 * 240 / 2));

  // The format follows the extension, or --format.
  ASSERT_EQ(RunCli({"render", "--graphics", "50", "-o", dir + "/demo.svg"}).exit_code, 0);
  EXPECT_TRUE(IsSvgFile(dir + "/demo.svg"));
  ASSERT_EQ(RunCli({"render", "--graphics", "50", "--format", "pdf", "-o", dir + "/demo.out"}).exit_code, 0);
  EXPECT_TRUE(IsPdfFile(dir + "/demo.out"));
}

TEST(RenderCommand, BadUsageAndUnwritablePlacesFailCleanly) {
  std::string dir = FreshFolder("render_failures");
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"render"}, 2},
      {{"render", "--size", "0x10", "-o", dir + "/a.png"}, 2},
      {{"render", "--size", "100", "-o", dir + "/a.png"}, 2},
      {{"render", "--format", "gif", "-o", dir + "/a.png"}, 2},
      {{"render", "--graphics", "-3", "-o", dir + "/a.png"}, 2},
      {{"render", "-o", dir + "/missing/a.png", "--graphics", "10"}, 1},
      {{"render", "-o", dir, "--graphics", "10"}, 1},  // a folder is not replaced
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args.back() << ": " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  // Nothing was left behind: no picture, no temporary beside it.
  EXPECT_TRUE(fs::is_empty(dir));
  CliResult help = RunCli({"render", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--format"), std::string::npos);
}

// Drawing files: what the demo saved (native and DXF) and a DXF made by an outside writer are
// opened through the filters and drawn; a file that cannot be read leaves no picture.
TEST(RenderCommand, DrawsDrawingFiles) {
  std::string dir = FreshFolder("render_files");
  // The demo lays its graphics out in a strip: both files draw the same strip, pixel for pixel.
  Picture pictures[2];
  const char* exts[2] = {"dbd", "dxf"};
  for (int i = 0; i < 2; ++i) {
    std::string saved = dir + "/demo." + exts[i];
    CliResult demo = RunCli({"demo", "--graphics", "300", "--quiet", "--profile-dir", dir, "--save", saved});
    ASSERT_EQ(demo.exit_code, 0) << demo.err;
    std::string png = dir + "/demo-" + exts[i] + ".png";
    CliResult r = RunCli({"render", saved, "--size", "320x240", "-o", png});
    ASSERT_EQ(r.exit_code, 0) << exts[i] << ": " << r.err;
    EXPECT_NE(r.out.find("with opening the drawing"), std::string::npos) << r.out;
    ASSERT_TRUE(ReadPng(png, &pictures[i])) << exts[i];
    EXPECT_GT(pictures[i].CountOther(0x00FFFFFF), 250u) << exts[i];
  }
  EXPECT_EQ(pictures[0].pixels, pictures[1].pixels);

  std::string outside = dir + "/outside.dxf";
  std::string make = "/usr/bin/python3 " + std::string(DRAWBASE_SOURCE_DIR) + "/tests/fileio/dxf_outside.py make '" +
                     outside + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) == 0) {
    CliResult r = RunCli({"render", outside, "--size", "200x200", "-o", dir + "/outside.svg"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(IsSvgFile(dir + "/outside.svg"));
    // A picture of the outside file shows its lines, arcs and polylines.
    ASSERT_EQ(RunCli({"render", outside, "--size", "200x200", "-o", dir + "/outside.png"}).exit_code, 0);
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/outside.png", &picture));
    EXPECT_GT(picture.CountOther(0x00FFFFFF), 1000u);
  }

  std::string damaged = dir + "/damaged.dxf";
  std::ofstream(damaged) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n";
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"render", dir + "/missing.dxf", "-o", dir + "/x.png"}, 1},
      {{"render", damaged, "-o", dir + "/x.png"}, 1},
      {{"render", dir + "/demo.dxf", "--graphics", "10", "-o", dir + "/x.png"}, 2},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[1] << ": " << r.out;
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_FALSE(fs::exists(dir + "/x.png"));
}

// Lines take their colour and line style from their layer: a red layer draws red, a layer
// that is off draws nothing, and a dashed line type leaves gaps.
TEST(RenderCommand, DrawsLayerColoursAndLineStyles) {
  std::string dir = FreshFolder("render_layers");
  std::string dxf = dir + "/layers.dxf";
  std::ofstream(dxf) << "0\nSECTION\n2\nTABLES\n"
                        "0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\nDASHED\n70\n0\n73\n2\n40\n20.0\n49\n10.0\n49\n-10.0\n0\nENDTAB\n"
                        "0\nTABLE\n2\nLAYER\n"
                        "0\nLAYER\n2\nRed\n70\n0\n62\n1\n6\nCONTINUOUS\n"
                        "0\nLAYER\n2\nOff\n70\n0\n62\n-3\n6\nCONTINUOUS\n"
                        "0\nLAYER\n2\nDashed\n70\n0\n62\n7\n6\nDASHED\n"
                        "0\nENDTAB\n0\nENDSEC\n"
                        "0\nSECTION\n2\nENTITIES\n"
                        "0\nLINE\n8\nRed\n10\n0\n20\n0\n11\n100\n21\n0\n"
                        "0\nLINE\n8\nOff\n10\n0\n20\n50\n11\n100\n21\n50\n"
                        "0\nLINE\n8\nDashed\n10\n0\n20\n100\n11\n100\n21\n100\n"
                        "0\nENDSEC\n0\nEOF\n";
  std::string png = dir + "/layers.png";
  CliResult r = RunCli({"render", dxf, "--size", "200x200", "-o", png});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Picture picture;
  ASSERT_TRUE(ReadPng(png, &picture));
  // The red line in the bottom third, nothing of the hidden one in the middle, the dashed one
  // in the top third: its most inked row is broken into many dashes, the red line's is whole.
  size_t red = 0, other_colour = 0, middle = 0;
  auto inked = [&](int x, int y) { return (picture.At(x, y) & 0x00FFFFFFu) != 0x00FFFFFFu; };
  auto runs_of_fullest_row = [&](int from, int to) {
    int best = from;
    size_t most = 0;
    for (int y = from; y < to; ++y) {
      size_t n = 0;
      for (int x = 0; x < picture.width; ++x) n += inked(x, y);
      if (n > most) most = n, best = y;
    }
    int runs = 0;
    for (int x = 0; x < picture.width; ++x) runs += inked(x, best) && (x == 0 || !inked(x - 1, best));
    return runs;
  };
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      if (!inked(x, y)) continue;
      uint32_t c = picture.At(x, y) & 0x00FFFFFFu;
      if (y > picture.height * 2 / 3) {
        if ((c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40) ++red;
        else ++other_colour;
      } else if (y > picture.height / 3) {
        ++middle;
      }
    }
  EXPECT_GT(red, 100u);
  EXPECT_LT(other_colour, red);  // edges blend into the paper
  EXPECT_EQ(middle, 0u);
  EXPECT_EQ(runs_of_fullest_row(picture.height * 2 / 3, picture.height), 1);
  const int dashes = runs_of_fullest_row(0, picture.height / 3);  // dashes of 10, gaps of 10, over 100
  EXPECT_GE(dashes, 4);
  EXPECT_LE(dashes, 6);
}
