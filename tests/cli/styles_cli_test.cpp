// The styles command of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A fresh folder per call keeps runs independent; env is passed on to RunHost, so a test can run
// the host under another locale.
ShellRun Styles(const std::string& args, const std::string& env = "") {
  std::string dir = FreshFolder("styles-cli");
  return RunHost("styles --profile " + dir + "/styles.xml " + args, env);
}

TEST(StylesCommand, ListsShowsAndChecks) {
  ShellRun list = Styles("");
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("     1   0          0  CONTINUOUS\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("     1 bitmap      Solid\n"), std::string::npos) << list.out;

  // The name holds a space, so it is quoted for the shell; the items 0.5 + 0.25 + 0 + 0.25 add up
  // to the pattern length of 1.
  ShellRun dash = Styles("--builtin --line '$Dash Dot'");
  ASSERT_EQ(dash.status, 0) << dash.out;
  EXPECT_NE(dash.out.find("\"$Dash Dot\": 4 items, pattern length 1, alignment 1"), std::string::npos) << dash.out;
  EXPECT_NE(dash.out.find("   1 dash 0.5\n   2 gap  0.25\n   3 dot  0\n   4 gap  0.25\n"), std::string::npos)
      << dash.out;
  // A drawn sample of the pattern, with its dashes, gaps and the dot.
  EXPECT_NE(dash.out.find("|------------------------------               .               ---"), std::string::npos)
      << dash.out;

  ShellRun brush = Styles("--brush solid");
  EXPECT_EQ(brush.status, 0) << brush.out;
  EXPECT_NE(brush.out.find("brush style 1 \"Solid\": bitmap"), std::string::npos) << brush.out;

  // --check compares each style with what is read back; 33 line styles and no brush styles are
  // expected.
  ShellRun check = Styles("--builtin --check");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("check: 33 line styles and 0 brush styles read back identically"), std::string::npos)
      << check.out;
}

TEST(StylesCommand, ChecksInADecimalCommaLocale) {
  std::string env = DecimalCommaLocaleEnv(std::string(DRAWBASE_TEST_MODULE_DIR) + "/locales");
  // The test is skipped, not failed, where no decimal-comma locale can be made.
  if (env.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  ShellRun check = Styles("--builtin --check", env);
  EXPECT_EQ(check.status, 0) << check.out;
  // The check must still pass under that locale, while the listing below shows 0,5 in the user's
  // form.
  EXPECT_NE(check.out.find("33 line styles and 0 brush styles read back identically"), std::string::npos) << check.out;
  // What the user sees is in the user's locale.
  ShellRun dash = Styles("--builtin --line '$Dash Dot'", env);
  EXPECT_NE(dash.out.find("   1 dash 0,5\n"), std::string::npos) << dash.out;
}

TEST(StylesCommand, UsageAndFailures) {
  // Exit 2 for malformed options, exit 1 for a style name that does not exist.
  EXPECT_EQ(Styles("--bogus").status, 2);
  EXPECT_EQ(Styles("--line").status, 2);
  EXPECT_EQ(Styles("--line 'no such'").status, 1);
  EXPECT_EQ(Styles("--brush 'no such'").status, 1);
  ShellRun help = RunHost("styles --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--check"), std::string::npos);
  EXPECT_NE(RunHost("--help").out.find("styles"), std::string::npos);
}

}  // namespace
