// The profile store behind the dbGet/dbWritePrivateProfile* functions: one XML document per
// profile file, kept in memory and brought up to date whenever the file changed on disk (a
// stat per access), written atomically under the file's cross-process lock.
#pragma once

#include <drawbase/profile.h>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace drawbase::platform {

// Format of the profile file:
//   <drawbase-profile version="1">
//     <section name="App_settings"><key name="FontsLocation" value="/usr/share/fonts"/></section>
//     <section name="Layer_Table"> ...records of the table store... </section>
//   </drawbase-profile>
inline constexpr const char* kProfileRoot = "drawbase-profile";
inline constexpr const char* kProfileSection = "section";
inline constexpr const char* kProfileKey = "key";
inline constexpr int kProfileVersion = 1;

// Identity of the file as last read or written: any change of these means another writer.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  bool exists = false;
  bool operator==(const FileStamp&) const = default;
};

class ProfileStore {
 public:
  ProfileStore(std::string path, uint32_t flags);

  const std::string& path() const { return path_; }
  std::string folder() const;
  uint32_t flags() const { return flags_; }
  int state() const { return state_; }
  std::recursive_mutex& mutex() { return mutex_; }

  // Brings the document up to date with the file; call with the mutex held.
  void Refresh();
  // The root element of the document (after Refresh).
  pugi::xml_node root() { return doc_.document_element(); }

  // Under the file lock: refresh, run `change` (1 changed, 0 nothing to do, <0 failed) and
  // write the file when it changed. True when the file holds the result.
  bool Update(const std::function<int(pugi::xml_node root)>& change);

 private:
  void ResetEmpty();
  bool SetAsideDamaged();
  bool Save();

  std::recursive_mutex mutex_;
  std::string path_;
  uint32_t flags_;
  pugi::xml_document doc_;
  FileStamp stamp_;
  bool stamp_valid_ = false;
  int state_ = DB_PROFILE_STATE_NEW;
};

// Finds the section / key child by name, ignoring case; empty node when missing.
pugi::xml_node FindNamedChild(pugi::xml_node parent, const char* element, std::string_view name);

}  // namespace drawbase::platform

struct DbProfile {
  explicit DbProfile(std::string path, uint32_t flags) : store(std::move(path), flags) {}
  drawbase::platform::ProfileStore store;
};
