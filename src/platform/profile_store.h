// The profile store behind the dbGet/dbWritePrivateProfile* functions: one XML document per
// profile file, kept in memory and brought up to date whenever the file changed on disk (a
// stat per access), written atomically under the file's cross-process lock.
#pragma once

#include <drawbase/profile.h>

#include "platform/atomic_file.h"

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

// How a profile file is read. Everything the file holds inside the root element is kept:
// comments, processing instructions, CDATA and every run of white space (no end-of-line or
// attribute white-space normalisation), so what the library does not own is written back as it
// was and values come back exactly as they were written. Writes are unformatted (raw): the only
// white space in the file is what it held and what the library lays out around the elements it
// adds (see InsertLaidOut). The bytes before the root element (XML declaration, document type,
// comments) and after it are kept byte for byte.
inline constexpr unsigned kProfileParseFlags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments |
                                               pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype |
                                               pugi::parse_ws_pcdata;

class ProfileStore {
 public:
  ProfileStore(std::string path, uint32_t flags);

  const std::string& path() const { return path_; }
  std::string folder() const;
  uint32_t flags() const { return flags_; }
  int state() const { return state_; }
  // Why the profile is damaged or refused; empty otherwise.
  const std::string& problem() const { return problem_; }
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
  void KeepOuterText(const std::string& text);
  bool SetAsideDamaged(const std::string& real);
  bool Save(const std::string& target);

  std::recursive_mutex mutex_;
  std::string path_;
  uint32_t flags_;
  pugi::xml_document doc_;
  std::string prolog_;  // the file's bytes before the root element
  std::string epilog_;  // and after it
  std::string problem_;
  FileStamp stamp_;
  bool stamp_valid_ = false;
  int state_ = DB_PROFILE_STATE_NEW;
};

// Finds the section / key child by name, ignoring case; empty node when missing.
pugi::xml_node FindNamedChild(pugi::xml_node parent, const char* element, std::string_view name);

// Adds an element `name` to `parent` before its child `before` (an element, comment or
// processing instruction; empty: at the end), on a line of its own indented like the child
// before or after it (two spaces a level when it has none), so that a file stays readable
// although it is written raw. In a parent written without line breaks the element is added
// without any. Returns the element, empty when memory runs out.
pugi::xml_node InsertLaidOut(pugi::xml_node parent, const char* name, pugi::xml_node before);
// Removes an element together with the white space that puts it on its own line.
void RemoveLaidOut(pugi::xml_node element);

}  // namespace drawbase::platform

struct DbProfile {
  explicit DbProfile(std::string path, uint32_t flags) : store(std::move(path), flags) {}
  drawbase::platform::ProfileStore store;
};
