// drawbase info: an application with its own profile, drawings, and their tables.
#include "app/app_support.h"
#include "common/run_cli.h"

#include <cstdio>

using namespace apptest;

namespace {
struct Result {
  int code;
  std::string out;
};

Result RunCli(const std::string& args) {
  ShellRun r = RunHost(args);
  return Result{r.status, r.out};
}

// Counts overlapping hits, since each search restarts one character after the last hit: "aaa"
// holds "aa" twice.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}
}  // namespace

TEST(CliInfo, PrintsTheTablesOfTheApplicationAndEachDrawing) {
  std::string profile = ProfilePath("cli_info.xml");
  // Removing the profile first keeps a file left by an earlier run from changing this run.
  std::remove(profile.c_str());
  Result r = RunCli("info --profile cli_info.xml --drawings 2 --name Demo");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("application \"Demo\", profile \"cli_info.xml\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("_Paper_"), std::string::npos);
  EXPECT_NE(r.out.find("_InfoTable_"), std::string::npos);
  EXPECT_NE(r.out.find("drawing \"Drawing 1\""), std::string::npos);
  EXPECT_NE(r.out.find("drawing \"Drawing 2\""), std::string::npos);
  // With --drawings 2, each drawing prints its own _Maps_ table and map list, so each appears
  // twice.
  EXPECT_EQ(Count(r.out, "_Maps_"), 2) << r.out;
  EXPECT_EQ(Count(r.out, "maps: Graphic_Map Vertex_Map"), 2) << r.out;
}

TEST(CliInfo, BadUsageIsRefusedWithExitCode2) {
  for (const char* args : {"info --drawings", "info --drawings -3", "info --drawings x",
                           "info --what", "info --profile ''"}) {
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 2) << args << ": " << r.out;
    EXPECT_EQ(Count(r.out, "\n"), 1) << args << ": " << r.out;
  }
  Result help = RunCli("info --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: drawbase info"), std::string::npos);
}
