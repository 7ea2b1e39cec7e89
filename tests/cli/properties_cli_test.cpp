// The properties command of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each call gets its own folder, so every run starts from a new profile file rather than one left
// by an earlier call.
ShellRun Properties(const std::string& args) {
  std::string dir = FreshFolder("properties-cli");
  return RunHost("properties --profile " + dir + "/properties.xml " + args);
}

TEST(PropertiesCommand, SetsAndLists) {
  // The listing shows index, name, a number column, type and value: PenStyle's value comes back
  // upper-cased, Weight and Owner take R8 and BSTR from their values, and M_Area appears without
  // being set.
  ShellRun run = Properties("--set PenColor 5 --set PenStyle continuous --set Closed 1 --add Weight 3.5 --add Owner Alice");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("         1  PenColor                      7  UI4       5\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PenStyle                      7  BSTR      \"CONTINUOUS\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("M_Area                        1  R8        600\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Weight                        3  R8        3.5\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Owner                         3  BSTR      \"Alice\"\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("TextSize"), std::string::npos) << run.out;  // a polyline has no text values

  // Extended data items are listed in order with their group code; 1004 takes hex digits, so 0A1B
  // is accepted.
  ShellRun eed = Properties("--kind eed --eed 1000 hello --eed 1004 0A1B --eed 1070 -12");
  ASSERT_EQ(eed.status, 0) << eed.out;
  EXPECT_NE(eed.out.find("     1  1000    6  hello\n     2  1004    3  0A1B\n     3  1070    0  -12\n"), std::string::npos)
      << eed.out;
}

TEST(PropertiesCommand, UsageAndFailures) {
  // Exit 2 for malformed arguments; exit 1 further down for well-formed requests the host refuses:
  // an unknown layer, an unknown property, or 0G, which is not hex.
  EXPECT_EQ(Properties("--bogus").status, 2);
  EXPECT_EQ(Properties("--set PenColor").status, 2);
  EXPECT_EQ(Properties("--kind nothing").status, 2);
  EXPECT_EQ(Properties("--eed 1000 x").status, 2);
  ShellRun unknown = Properties("--set Layer NoSuchLayer");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("Layer could not be set to 'NoSuchLayer'"), std::string::npos) << unknown.out;
  EXPECT_EQ(Properties("--set NoSuchProperty 1").status, 1);
  EXPECT_EQ(Properties("--kind eed --eed 1004 0G").status, 1);
  ShellRun help = RunHost("properties --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--add NAME VALUE"), std::string::npos);
  EXPECT_NE(RunHost("--help").out.find("properties"), std::string::npos);
}

}  // namespace
