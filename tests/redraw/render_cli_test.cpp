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
