// Streams and compound files: what is written reads back, a file stream appears only when
// committed, and damaged compound files are refused without harm.
#include "fileio/fileio_fixture.h"

#include <drawbase/storage.h>

#include <fstream>
#include <random>

using namespace fileiotest;

namespace {

// Reads until DbStreamRead reports a read fault or returns zero bytes, appending each chunk, so a
// stream longer than the 4096-byte buffer comes back over several reads.
std::string ReadStream(IStream* s) {
  std::string out;
  char buf[4096];
  uint32_t n = 0;
  while (DbStreamRead(s, buf, sizeof buf, &n) != DB_STG_E_READFAULT && n > 0) out.append(buf, n);
  return out;
}

}  // namespace

TEST(Storage, CompoundFileStreamsReadBack) {
  std::string dir = FreshFolder("storage_roundtrip");
  std::u16string path = u"";
  // Each byte is widened on its own, which gives the right UTF-16 path only while the folder path
  // is plain ASCII.
  for (char c : dir + "/doc.stg") path.push_back(char16_t(c));
  std::string contents(100000, '\0');
  // The bytes run 0, 7, 14, ... and wrap modulo 256 (i = 37 gives 259, stored as 3), so a chunk
  // read back out of place shows up; 100000 bytes take 25 reads of up to 4096.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = char(i * 7);

  IStorage* stg = nullptr;
  ASSERT_EQ(DbStgCreateDocfile(path.c_str(), DB_STGM_CREATE | DB_STGM_READWRITE, &stg), DB_S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(DbStorageCreateStream(stg, u"Contents", DB_STGM_CREATE, &s), DB_S_OK);
  ASSERT_EQ(DbStreamWrite(s, contents.data(), uint32_t(contents.size()), nullptr), DB_S_OK);
  DbStreamRelease(s);
  EXPECT_EQ(DbStgIsStorageFile(path.c_str()), DB_STG_E_FILENOTFOUND);  // nothing before the commit
  ASSERT_EQ(DbStorageCommit(stg), DB_S_OK);
  DbStorageRelease(stg);

  EXPECT_EQ(DbStgIsStorageFile(path.c_str()), DB_S_OK);
  ASSERT_EQ(DbStgOpenStorage(path.c_str(), DB_STGM_READ, &stg), DB_S_OK);
  IStream* missing = nullptr;
  EXPECT_EQ(DbStorageOpenStream(stg, u"Other", DB_STGM_READ, &missing), DB_STG_E_FILENOTFOUND);
  ASSERT_EQ(DbStorageOpenStream(stg, u"Contents", DB_STGM_READ, &s), DB_S_OK);
  EXPECT_EQ(ReadStream(s), contents);
  DbStreamRelease(s);
  DbStorageRelease(stg);
}

TEST(Storage, DamagedCompoundFilesAreRefused) {
  std::string dir = FreshFolder("storage_damaged");
  // A good file to damage.
  std::string good_path = dir + "/good.stg";
  std::u16string good(good_path.begin(), good_path.end());
  IStorage* stg = nullptr;
  ASSERT_EQ(DbStgCreateDocfile(good.c_str(), DB_STGM_CREATE, &stg), DB_S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(DbStorageCreateStream(stg, u"Contents", 0, &s), DB_S_OK);
  // A 20000-byte payload keeps the file far longer than 1024 bytes, so every index the damage loop
  // draws lies inside it.
  std::string payload(20000, 'c');
  DbStreamWrite(s, payload.data(), uint32_t(payload.size()), nullptr);
  DbStreamRelease(s);
  ASSERT_EQ(DbStorageCommit(stg), DB_S_OK);
  DbStorageRelease(stg);
  const std::string bytes = ReadWholeFile(good_path);

  std::mt19937 rng(21);
  // Three cut-off copies (8 bytes, 512 bytes, half the file) join the 200 corrupted ones, and the
  // fixed seed 21 makes every run try the same damage.
  std::vector<std::string> damaged = {bytes.substr(0, 8), bytes.substr(0, 512), bytes.substr(0, bytes.size() / 2)};
  for (int i = 0; i < 200; ++i) {
    std::string b = bytes;
    for (int k = 0; k < 8; ++k) b[rng() % 1024] = char(rng());  // the header and directory
    damaged.push_back(b);
  }
  std::string bad_path = dir + "/bad.stg";
  std::u16string bad(bad_path.begin(), bad_path.end());
  for (const std::string& b : damaged) {
    // The temporary stream is closed at the end of this statement, so the whole damaged image is
    // on disk before it is opened.
    std::ofstream(bad_path, std::ios::binary | std::ios::trunc) << b;
    IStorage* d = nullptr;
    if (DbStgOpenStorage(bad.c_str(), DB_STGM_READ, &d) != DB_S_OK) continue;
    IStream* c = nullptr;
    HRESULT hr = DbStorageOpenStream(d, u"Contents", DB_STGM_READ, &c);
    if (hr == DB_S_OK) {
      uint64_t size = 0;
      DbStreamGetSize(c, &size);
      // A stream that does open may report no more than twice the damaged file's size plus 4096,
      // for example 5120 for the 512-byte cut.
      EXPECT_LE(size, 2 * b.size() + 4096);
    }
    DbStreamRelease(c);
    DbStorageRelease(d);
  }
}

TEST(Storage, AFileStreamAppearsOnlyWhenCommitted) {
  std::string dir = FreshFolder("storage_file_stream");
  std::string path = dir + "/out.bin";
  std::ofstream(path) << "old";
  IStream* s = nullptr;
  ASSERT_EQ(DbStreamCreateFile(path.c_str(), &s), DB_S_OK);
  // 11 is the length of "new content" without its terminator.
  ASSERT_EQ(DbStreamWrite(s, "new content", 11, nullptr), DB_S_OK);
  DbStreamRelease(s);  // never committed
  EXPECT_EQ(ReadWholeFile(path), "old");
  ASSERT_EQ(DbStreamCreateFile(path.c_str(), &s), DB_S_OK);
  ASSERT_EQ(DbStreamWrite(s, "new content", 11, nullptr), DB_S_OK);
  EXPECT_EQ(DbStreamCommit(s), DB_S_OK);
  DbStreamRelease(s);
  EXPECT_EQ(ReadWholeFile(path), "new content");
  // A folder that does not exist, or a path through a file, cannot be written.
  EXPECT_NE(DbStreamCreateFile((dir + "/no/such/out.bin").c_str(), &s), DB_S_OK);
  EXPECT_NE(DbStreamCreateFile((path + "/inside").c_str(), &s), DB_S_OK);
  // s still held the pointer released after the commit, so this checks that a failed create writes
  // null into its out-argument.
  EXPECT_EQ(s, nullptr);
}
