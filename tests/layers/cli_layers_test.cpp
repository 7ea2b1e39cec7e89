// The layers command of the command-line host, run as a user runs it: changes saved to the
// profile come back in the next run.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// All runs within a test pass the same profile path, and that file carries state from one run to
// the next.
std::string Profile() { return FreshFolder("layers-cli") + "/layers.xml"; }

// args is appended as written, so quoted names such as 'Doors, inner' reach the command line as
// one argument each.
ShellRun Layers(const std::string& profile, const std::string& args) {
  return RunHost("layers --profile " + profile + " " + args);
}

TEST(LayersCommand, ChangesAreSavedAndListed) {
  std::string p = Profile();
  // --freeze walls is written in lower case yet acts on Walls, so layer names are matched without
  // regard to case.
  ShellRun first = Layers(p, "--add Walls --add 'Doors, inner' --freeze walls --color Walls 255,0,0 "
                             "--set Plan Walls --set Plan 'Doors, inner'");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("saved 3 layers to the profile"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("     3  on,frozen        (255 0 0)            CONTINUOUS       0        Walls\n"),
            std::string::npos)
      << first.out;
  // The set listing shows the frozen Walls under hidden.
  EXPECT_NE(first.out.find("Plan: Walls, Doors, inner; hidden: Walls"), std::string::npos) << first.out;

  // Renaming Walls to a name already taken gives "Doors, inner(1)". The hide and delete then act
  // on the original "Doors, inner".
  ShellRun second = Layers(p, "--rename Walls 'Doors, inner' --hide 'Doors, inner' --delete 'Doors, inner'");
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("on,frozen        (255 0 0)            CONTINUOUS       0        Doors, inner(1)\n"),
            std::string::npos)
      << second.out;
  // No layer is listed as off, because the hidden layer was deleted.
  EXPECT_EQ(second.out.find("off"), std::string::npos) << second.out;

  // Empty arguments only list the layers, which shows the earlier runs' changes were read back
  // from the profile.
  ShellRun third = Layers(p, "");
  EXPECT_EQ(third.status, 0);
  EXPECT_NE(third.out.find("Doors, inner(1)\n"), std::string::npos) << third.out;
  EXPECT_NE(third.out.find("$CONSTRUCTION"), std::string::npos) << third.out;
}

TEST(LayersCommand, UsageAndFailures) {
  std::string p = Profile();
  // Malformed command lines (an option without its value, an unknown option) end with status 2.
  // Valid syntax that fails on the data ends with status 1.
  EXPECT_EQ(Layers(p, "--add").status, 2);
  EXPECT_EQ(Layers(p, "--bogus").status, 2);
  ShellRun help = RunHost("layers --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: drawbase layers"), std::string::npos);
  ShellRun missing = Layers(p, "--hide Nothing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("no layer named \"Nothing\""), std::string::npos) << missing.out;
  // A layer named "0" is protected from deletion, even in a run that also adds a layer.
  ShellRun zero = Layers(p, "--add A --delete 0");
  EXPECT_EQ(zero.status, 1);
  EXPECT_NE(zero.out.find("cannot be deleted"), std::string::npos) << zero.out;
  EXPECT_EQ(Layers(p, "--add A --color A 'no such colour'").status, 1);
}

}  // namespace
