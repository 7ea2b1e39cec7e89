// The numeric subcommand of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using CliRun = ShellRun;

CliRun Cli(const std::string& args) { return RunHost("numeric " + args); }

}  // namespace

TEST(NumericCommand, ActionsAndFailures) {
  // Exit 1 is a value the action cannot convert, exit 2 bad usage such as a missing or unreadable
  // argument or an unknown action; unhex stops at the first non-hex character, so 1fZ reads 0x1f =
  // 31, and 4294967296 is 2^32, one past the 32-bit range.
  struct Case {
    const char* args;
    int status;
    const char* out;  // null: only the status is checked
  } cases[] = {
      {"compare 1 1.0000001", 0, "0\n"},
      {"compare 1 1.0001", 0, "-1\n"},
      {"compare -0 0", 0, "0\n"},
      {"int -2.7", 0, "-2\n"},
      {"int -2147483648", 0, "-2147483648\n"},
      {"int 2147483647.9999998", 1, nullptr},
      {"int nan", 1, nullptr},
      {"hex 3735928559", 0, "DEADBEEF\n"},
      {"unhex 1fZ", 0, "31\n"},
      {"real6 1", 0, "810000000000 1\n"},
      {"real6 -3", 0, "8200000000C0 -3\n"},
      {"real6 1e300", 1, nullptr},
      {"", 2, nullptr},
      {"compare 1", 2, nullptr},
      {"compare 1 x", 2, nullptr},
      {"hex -1", 2, nullptr},
      {"hex 4294967296", 2, nullptr},
      {"divide 1 2", 2, nullptr},
  };
  for (const Case& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    if (c.out) {
      EXPECT_EQ(r.out, c.out) << c.args;
    }
  }
  // The help text is checked for the real6 action.
  CliRun help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("real6"), std::string::npos);
}
