// `drawbase demo` end to end: the report's figures follow from what was built, the profile it
// wrote can be read back by `drawbase profile show`, and bad usage is refused.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

// The figure printed after `label` at the start of a report line ("  lines   1,234").
std::string Figure(const std::string& out, const std::string& label) {
  std::smatch m;
  std::regex line("\\n  " + label + " +([0-9,]+)");
  return std::regex_search(out, m, line) ? m[1].str() : "?";
}

TEST(Demo, ReportFollowsFromTheDrawingBuilt) {
  CliResult r = RunCli({"demo", "--graphics", "300"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 300 graphics: 3 groups (each a line and a polyline), and of the other 297 by index modulo
  // 4: 75 arcs, 72 polylines, 150 lines.
  EXPECT_EQ(Figure(r.out, "graphics"), "306") << r.out;
  EXPECT_EQ(Figure(r.out, "groups"), "3");
  EXPECT_EQ(Figure(r.out, "arcs"), "75");
  EXPECT_EQ(Figure(r.out, "polylines"), "75");
  EXPECT_EQ(Figure(r.out, "lines"), "153");
  EXPECT_EQ(Figure(r.out, "vertices"), "906");  // 153*2 + 75*3 + 75*5
  EXPECT_NE(r.out.find("306 graphics and 906 vertices found again by identifier"), std::string::npos) << r.out;
  // One notification per graphic added to the model root (group members join their group
  // before it enters the drawing), delivered from one record per 1,000 graphics.
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(notifications: [0-9,]+ delivered in 1 notify records)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(NFE_DWG_GRF_ADD +300\n)"))) << r.out;
  // Both tables come back from the profile whole.
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(LineStyle_Table +[0-9]+ entries, +[0-9]+ saved, +[0-9]+ reloaded, identical)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(TemplateMacros_Table .* identical)"))) << r.out;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(R"('Undo Add and delete' \(1,000 added, [0-9,]+ deleted\) undone and redone; history [0-9.]+ [KM]iB in 1 record)")))
      << r.out;
  for (const char* phase : {"start application", "build graphics", "save and reload tables", "undo and redo an edit", "dispose",
                            "compact heaps", "total"})
    EXPECT_NE(r.out.find(phase), std::string::npos) << phase;
  // Plain output when not on a terminal, and nothing on standard error.
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(Demo, KeepsItsProfileWhereToldAndItReadsBack) {
  std::string dir = FreshFolder("demo-profile");
  CliResult r = RunCli({"demo", "--graphics", "10", "--profile-dir", dir, "--quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 5 lines, 3 arcs and 2 polylines.
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(^demo: 10 graphics, 29 vertices, )"))) << r.out;
  ASSERT_TRUE(std::filesystem::exists(dir + "/demo-tables.xml"));
  CliResult show = RunCli({"profile", "show", dir + "/demo-tables.xml"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("LineStyle_Table"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("DASHED"), std::string::npos) << show.out;
}

TEST(Demo, TemporaryProfileIsRemoved) {
  CliResult r = RunCli({"demo", "--graphics", "0"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(profile folder +(\S+) \(removed\))"))) << r.out;
  EXPECT_FALSE(std::filesystem::exists(m[1].str()));
}

TEST(Demo, BadUsage) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--graphics"}, {"--graphics", "-5"}, {"--graphics", "12x"}, {"--graphics", "100000001"},
           {"--bogus"}, {"--profile-dir"}}) {
    args.insert(args.begin(), "demo");
    CliResult r = RunCli(args);
    EXPECT_EQ(r.exit_code, 2) << args.back();
    EXPECT_EQ(r.err.rfind("drawbase: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
