// drawbase render end to end: the demo drawing as PNG, SVG and PDF pictures that read back,
// and the failures a user meets (bad usage, an unwritable place) leaving no file behind.
#include <gtest/gtest.h>

#include <filesystem>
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
