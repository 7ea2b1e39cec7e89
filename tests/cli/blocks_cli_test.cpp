// `drawbase blocks` end to end: the blocks, inserts and external references of a file saved by
// the demo, in text and JSON, and the demo's own blocks and print spaces.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The demo saves a 20-graphic plan, and the copy below gives site.dbd the same 20 graphics, so
// Site can resolve while Self points back at plan.dbd, the file being listed.
TEST(BlocksCli, ListsReferencesResolvedMissingAndCut) {
  std::string dir = FreshFolder("blocks-cli");
  CliResult demo = RunCli({"demo", "--graphics", "20", "--save", dir + "/plan.dbd", "--profile-dir", dir, "--quiet"});
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  std::filesystem::copy_file(dir + "/plan.dbd", dir + "/site.dbd");
  CliResult r = RunCli({"blocks", dir + "/plan.dbd", "--xref", "Site=site.dbd", "--xref", "Gone=missing.dbd",
                        "--xref", "Self=plan.dbd", "--json"},
                       {"DRAWBASE_PROFILE_DIR=" + dir});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Site's own block holds no graphics; the 20 counted under "xref" are those of the resolved
  // site.dbd.
  EXPECT_NE(r.out.find(R"("name": "Site", "graphics": 0, "inserts": 1, "xref": {"path": "site.dbd", "state": "resolved", "graphics": 20})"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"("state": "missing")"), std::string::npos) << r.out;
  // Self refers to the drawing that holds it, so the reference is reported as cut, and its block
  // holds one graphic instead of the file's 20.
  EXPECT_NE(r.out.find(R"("name": "Self", "graphics": 1, "inserts": 1, "xref": {"path": "plan.dbd", "state": "cut")"),
            std::string::npos)
      << r.out;
  // With a single --xref and no --json, the text summary counts just that one block and its one
  // insert.
  CliResult text = RunCli({"blocks", dir + "/plan.dbd", "--xref", "Site=site.dbd"}, {"DRAWBASE_PROFILE_DIR=" + dir});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("1 blocks, 1 inserts"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("resolved"), std::string::npos) << text.out;
}

TEST(BlocksCli, HelpAndBadUsage) {
  CliResult help = RunCli({"blocks", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Example:"), std::string::npos) << help.out;
  // A missing file argument, a --xref without a value and an unknown option all exit 2; a named
  // file that does not exist exits 1.
  EXPECT_EQ(RunCli({"blocks"}).exit_code, 2);
  EXPECT_EQ(RunCli({"blocks", "a.dbd", "--xref"}).exit_code, 2);
  EXPECT_EQ(RunCli({"blocks", "a.dbd", "--bogus"}).exit_code, 2);
  std::string dir = FreshFolder("blocks-cli-missing");
  EXPECT_EQ(RunCli({"blocks", dir + "/none.dbd"}, {"DRAWBASE_PROFILE_DIR=" + dir}).exit_code, 1);
}

TEST(BlocksCli, TheDemoPlacesNestedBlocksAndSwitchesPrintSpaces) {
  CliResult r = RunCli({"demo", "--graphics", "10"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 300 inserts placing 1200 nested inserts means each top-level insert places a block holding
  // four inserts (1200 / 300 = 4).
  EXPECT_NE(r.out.find("blocks: 2 blocks, 300 inserts placing 1200 nested inserts; print spaces: 2, switched and back"),
            std::string::npos)
      << r.out;
}
