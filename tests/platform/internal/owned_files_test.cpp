// The rule of every file the library writes, held by the one writer and reader: only regular
// files are read, created or replaced; anything else is refused and left as it was.
#include "platform/atomic_file.h"

#include "common/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace drawbase::platform;

namespace {

struct Kind {
  const char* name;
  std::function<void(const fs::path&)> make;
};

TEST(OwnedFiles, OnlyRegularFilesAreReadCreatedOrReplaced) {
  fs::path folder = fs::temp_directory_path() / ("drawbase-owned-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path devices = folder.string() + "-devices";
  fs::create_directories(devices);
  alarm(60);  // a read blocked on a pipe fails the test instead of hanging it
  const Kind refused[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"link to a device",
       [&](const fs::path& p) {
         // A null device of the test's own where the system lets us make one, so that a fault
         // could not touch the system's.
         fs::path node = devices / "null";
         if (!fs::exists(fs::symlink_status(node)) && ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
           fs::create_symlink("/dev/null", node);
         fs::create_symlink(node, p);
       }},
      {"link to nothing", [&](const fs::path& p) { fs::create_symlink(folder / "nowhere", p); }},
      {"link to a directory", [&](const fs::path& p) { fs::create_symlink(folder, p); }},
  };
  for (const Kind& k : refused) {
    SCOPED_TRACE(k.name);
    fs::path path = folder / "target";
    fs::remove_all(path);
    k.make(path);
    struct stat before{};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    std::string text = "untouched", error;
    FileStamp stamp;
    EXPECT_EQ(ReadRegularFile(path.string(), &text, &stamp, &error), FileStatus::kNotRegular);
    EXPECT_EQ(text, "untouched");
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(path.string(), "new", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(OpenRegularFileForUpdate(path.string(), &error), -1);
    struct stat after{};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(folder)) entries += e.path().filename() != "target";
    EXPECT_EQ(entries, 0);  // no temporary file left beside it
  }

  // Missing: created with mode 0600; a link to a regular file: the file is replaced, the link stays.
  fs::path path = folder / "target";
  fs::remove_all(path);
  std::string text, error;
  FileStamp stamp;
  EXPECT_EQ(ReadRegularFile(path.string(), &text, &stamp, &error), FileStatus::kMissing);
  ASSERT_TRUE(WriteFileAtomically(path.string(), "one", &error)) << error;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(path, folder / "link");
  ASSERT_TRUE(WriteFileAtomically((folder / "link").string(), "two", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  EXPECT_EQ(ReadWholeFile(path.string()), "two");
  ASSERT_EQ(ReadRegularFile((folder / "link").string(), &text, &stamp, &error), FileStatus::kOk);
  EXPECT_EQ(text, "two");
  EXPECT_EQ(stamp, StampOf(path.string()));
  int fd = OpenRegularFileForUpdate((folder / "new.lock").string(), &error);
  EXPECT_GE(fd, 0) << error;
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(fs::is_regular_file(folder / "new.lock"));
  alarm(0);
  fs::remove_all(folder);
  fs::remove_all(devices);
}

}  // namespace
