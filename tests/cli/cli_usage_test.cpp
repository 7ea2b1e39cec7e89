// The command-line interface as a user meets it: help, version, exit codes, bad usage.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace {

// Collects command names from the "Commands:" section of the top-level help: lines indented by two
// spaces, a lowercase name that may contain hyphens, then spaces and a description. The section
// ends at the first empty line after its heading.
std::vector<std::string> ListedCommands(const std::string& help) {
  std::vector<std::string> names;
  std::regex line(R"(^  ([a-z][a-z-]*) +\S)");
  std::istringstream in(help);
  std::string text;
  bool in_commands = false;
  while (std::getline(in, text)) {
    // The heading line is never taken as a command, because it lacks the two-space indent the
    // regex needs.
    if (text == "Commands:") in_commands = true;
    else if (in_commands && text.empty()) break;
    std::smatch m;
    // "  blocks   List ..." yields "blocks"; a wrapped description indented further fails, because
    // the third character must be a letter.
    if (in_commands && std::regex_search(text, m, line)) names.push_back(m[1]);
  }
  return names;
}

}  // namespace

TEST(CliUsage, HelpAndVersion) {
  CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: drawbase"), std::string::npos);
  EXPECT_TRUE(help.err.empty());

  CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version is the whole output: three dot-separated numbers and one newline.
  EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(^drawbase \d+\.\d+\.\d+\n$)"))) << version.out;
}

TEST(CliUsage, BadUsageExitsTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, ""},
      {{"no-such-command"}, "unknown command 'no-such-command'"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    if (*c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // Exactly one newline on standard error means the complaint is a single line.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

// Every listed command answers --help with its own usage and exit code 0.
TEST(CliUsage, EveryCommandHasHelp) {
  CliResult help = RunCli({"--help"});
  // Names come from the help text itself, so any command added to the help is checked here too.
  std::vector<std::string> names = ListedCommands(help.out);
  ASSERT_FALSE(names.empty()) << help.out;
  for (const std::string& name : names) {
    CliResult r = RunCli({name, "--help"});
    EXPECT_EQ(r.exit_code, 0) << name;
    // Anchored so the usage line starts the output and names this same command.
    std::regex usage("^Usage: drawbase " + name);
    EXPECT_TRUE(std::regex_search(r.out, usage)) << name << ":\n" << r.out;
  }
}
