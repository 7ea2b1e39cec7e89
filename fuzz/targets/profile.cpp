// The profile store reading a profile file it did not write.
//
// Properties:
//   - reading never changes the file;
//   - a file that cannot be read (damaged, not a profile) reads as empty; the first write keeps
//     it byte for byte beside itself (".damaged") and puts a fresh profile in its place;
//   - a file that reads keeps, after a write of one key, every section, key and value it had:
//     a fresh read of the written file gives what was read plus that key;
//   - writing the same key again leaves the file byte for byte as it was (the written form is
//     stable).
#include "fuzz_support.h"

#include <drawbase/profile.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Names and values have no case forms, so that no name of the input can match them other
// than byte for byte.
constexpr const char* kSection = "0\xC2\xA7" "1";
constexpr const char* kKey = "2\xC2\xA7" "3";
constexpr const char* kValue = "4 5";

std::string Text(HPROFILE p, const char* section, const char* key) {
  DWORD n = dbGetPrivateProfileString(p, section, key, "", nullptr, 0);
  std::string text(size_t(n) + 2, '\0');
  DWORD got = dbGetPrivateProfileString(p, section, key, "", text.data(), DWORD(text.size()));
  FUZZ_CHECK(got == n, "the length of a text changed between two calls");
  text.resize(n);
  return text;
}

std::vector<std::string> List(const std::string& list) {
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
  bool operator==(const Section&) const = default;
};

// Everything a host can read of the profile: sections, their keys and the keys' values.
std::vector<Section> Snapshot(HPROFILE p) {
  std::vector<Section> out;
  for (const std::string& s : List(Text(p, nullptr, nullptr))) {
    Section section{s, {}};
    for (const std::string& k : List(Text(p, s.c_str(), nullptr))) {
      section.keys.emplace_back(k, Text(p, s.c_str(), k.c_str()));
      dbGetPrivateProfileInt(p, s.c_str(), k.c_str(), -7);
    }
    out.push_back(std::move(section));
  }
  // The wide forms read the same document.
  WCHAR wide[64];
  dbGetPrivateProfileString_w(p, nullptr, nullptr, u"", wide, 64);
  return out;
}

std::string Describe(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    out += "[" + fuzz::Printable(s.name) + "]";
    for (const auto& [k, v] : s.keys) out += " " + fuzz::Printable(k) + "=" + fuzz::Printable(v);
    out += "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz::ScratchFolder();
  const std::string path = fuzz::ScratchPath("profile.xml");
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::WriteScratchFile(path, data, size);

  HPROFILE p = dbLoadPrivateProfile(0, folder.c_str(), "profile.xml");
  FUZZ_CHECK(p != nullptr, "no profile handle");
  int state = dbProfileGetState(p);
  std::vector<Section> before = Snapshot(p);
  FUZZ_CHECK(fuzz::ReadScratchFile(path) == input, "reading changed the file");

  if (state != DB_PROFILE_STATE_LOADED) {
    FUZZ_CHECK(state == DB_PROFILE_STATE_DAMAGED, "state " + std::to_string(state));
    FUZZ_CHECK(before.empty(), "a damaged profile reads:\n" + Describe(before));
    FUZZ_CHECK(dbWritePrivateProfileString(p, kSection, kKey, kValue) == 1, "the first write fails");
    FUZZ_CHECK(fuzz::ReadScratchFile(path + ".damaged") == input, "the damaged file was not kept as it was");
    HPROFILE fresh = dbLoadPrivateProfile(DB_PROFILE_READONLY, folder.c_str(), "profile.xml");
    std::vector<Section> now = Snapshot(fresh);
    std::vector<Section> expected{{kSection, {{kKey, kValue}}}};
    FUZZ_CHECK(now == expected, "the fresh profile reads:\n" + Describe(now));
    dbDisposePrivateProfile(&fresh);
    dbDisposePrivateProfile(&p);
    return 0;
  }

  // The key goes into the first section of its name (every section of that name reads that
  // one), replacing its first key of that name (which every key of that name reads), or is
  // added after its keys; without such a section a new one ends the profile.
  std::vector<Section> expected = before;
  std::vector<std::pair<std::string, std::string>> keys;
  bool found = false;
  for (const Section& s : expected)
    if (s.name == kSection) {
      keys = s.keys;
      found = true;
      break;
    }
  bool replaced = false;
  for (auto& kv : keys)
    if (kv.first == kKey) {
      kv.second = kValue;
      replaced = true;
    }
  if (!replaced) keys.emplace_back(kKey, kValue);
  for (Section& s : expected)
    if (s.name == kSection) s.keys = keys;
  if (!found) expected.push_back({kSection, keys});

  FUZZ_CHECK(dbWritePrivateProfileString(p, kSection, kKey, kValue) == 1, "the write fails");
  const std::string written = fuzz::ReadScratchFile(path);
  HPROFILE fresh = dbLoadPrivateProfile(DB_PROFILE_READONLY, folder.c_str(), "profile.xml");
  FUZZ_CHECK(dbProfileGetState(fresh) == DB_PROFILE_STATE_LOADED, "the written profile does not read");
  std::vector<Section> after = Snapshot(fresh);
  FUZZ_CHECK(after == expected, "read before:\n" + Describe(before) + "read after the write:\n" + Describe(after));
  dbDisposePrivateProfile(&fresh);

  FUZZ_CHECK(dbWritePrivateProfileString(p, kSection, kKey, kValue) == 1, "the second write fails");
  FUZZ_CHECK(fuzz::ReadScratchFile(path) == written, "writing the same value again changed the file");
  dbDisposePrivateProfile(&p);
  return 0;
}
