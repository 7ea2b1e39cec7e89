// The units subcommand of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using CliRun = ShellRun;

CliRun Cli(const std::string& args, const std::string& env = "") { return RunHost("units " + args, env); }

TEST(UnitsCommand, ConvertsAndFormats) {
  struct Case {
    const char* args;
    const char* out;
  } cases[] = {
      {"\"12'-6 1/2\\\"\" --to mm", "3822.7 mm\n"},
      {"30.5 --angle --format dms", "30°30'0\"\n"},
      {"3822.7 --format architectural", "12'-6 1/2\"\n"},
      {"\"12.5 m\" --to ft --precision 2", "41.01 ft\n"},
      {"1 --from in --to mm", "25.4 mm\n"},
      {"\"N 30 E\" --angle", "60\n"},
      {"100g --angle --format deg", "90\n"},
      {"0.5r --angle --format rad --precision 2", "0.5r\n"},
      {"60 --angle --format bearing --precision 2", "N 30°0'0\" E\n"},
  };
  for (const Case& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.out;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

TEST(UnitsCommand, FailuresAndUsage) {
  EXPECT_EQ(Cli("\"5'-\"").status, 1);
  EXPECT_EQ(Cli("1 --to parsec").status, 1);
  EXPECT_EQ(Cli("30abc --angle").status, 1);
  EXPECT_EQ(Cli("").status, 2);
  EXPECT_EQ(Cli("1 --format roman").status, 2);
  EXPECT_EQ(Cli("1 --precision -3").status, 2);
  // A result whose text could not be read back is a failure with one line, not an empty or
  // unreadable text.
  struct Failure {
    const char* args;
    const char* message;
  } out_of_range[] = {
      {"1e20 --format architectural", "drawbase: the length is out of range for the architectural form\n"},
      {"1e20 --format engineering", "drawbase: the length is out of range for the engineering form\n"},
      {"\"1e38 km\"", "drawbase: the length is out of range in mm\n"},
      {"1e38 --angle --format dms", "drawbase: the angle is out of range for the dms form\n"},
  };
  for (const Failure& f : out_of_range) {
    CliRun r = Cli(f.args);
    EXPECT_EQ(r.status, 1) << f.args;
    EXPECT_EQ(r.out, f.message) << f.args;
  }
  CliRun help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--angle"), std::string::npos);
}

// The user's decimal separator is read from the locale; ',' is read and written.
TEST(UnitsCommand, LocaleSeparator) {
  std::string env = DecimalCommaLocaleEnv(std::string(DRAWBASE_TEST_MODULE_DIR) + "/locales");
  if (env.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  EXPECT_EQ(Cli("\"1,5 m\" --to mm", env).out, "1500 mm\n");
  EXPECT_EQ(Cli("\"1,5\" --to m", env).out, "0,0015 m\n");
  EXPECT_EQ(Cli("1.5 --to m", env).status, 1);
  EXPECT_EQ(Cli("\"1,5\" --to mm").status, 1);  // ',' is no separator in the "C" locale
}

}  // namespace
