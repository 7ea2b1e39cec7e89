#include "platform/profile_store.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace drawbase::platform {

namespace {

FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  return s;
}

// Collects the serialised document in memory so that it reaches the file in one piece.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

pugi::xml_node FindNamedChild(pugi::xml_node parent, const char* element, std::string_view name) {
  for (pugi::xml_node n = parent.child(element); n; n = n.next_sibling(element)) {
    if (CompareNoCase(n.attribute("name").as_string(), name) == 0) return n;
  }
  return {};
}

ProfileStore::ProfileStore(std::string path, uint32_t flags) : path_(std::move(path)), flags_(flags) {
  ResetEmpty();
}

std::string ProfileStore::folder() const {
  auto slash = path_.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path_.substr(0, slash);
}

void ProfileStore::ResetEmpty() {
  doc_.reset();
  pugi::xml_node root = doc_.append_child(kProfileRoot);
  root.append_attribute("version").set_value(kProfileVersion);
}

void ProfileStore::Refresh() {
  FileStamp now = StampOf(path_);
  if (stamp_valid_ && now == stamp_) return;
  stamp_ = now;
  stamp_valid_ = true;
  if (!now.exists) {
    ResetEmpty();
    state_ = DB_PROFILE_STATE_NEW;
    return;
  }
  pugi::xml_document fresh;
  pugi::xml_parse_result result = fresh.load_file(path_.c_str(), pugi::parse_default, pugi::encoding_utf8);
  std::string problem;
  pugi::xml_node root = fresh.document_element();
  if (!result) {
    problem = std::string(result.description()) + " at byte " + std::to_string(result.offset);
  } else if (std::strcmp(root.name(), kProfileRoot) != 0) {
    problem = std::string("root element '") + root.name() + "' is not '" + kProfileRoot + "'";
  } else if (root.attribute("version").as_int(0) < 1) {
    problem = "missing or invalid version attribute";
  }
  if (!problem.empty()) {
    DB_TRACE("profile %s cannot be read (%s); reads answer defaults and the next write sets it aside",
             path_.c_str(), problem.c_str());
    ResetEmpty();
    state_ = DB_PROFILE_STATE_DAMAGED;
    return;
  }
  if (root.attribute("version").as_int() > kProfileVersion) {
    DB_TRACE("profile %s has version %d, newer than %d: unknown parts are kept as they are",
             path_.c_str(), root.attribute("version").as_int(), kProfileVersion);
  }
  doc_.reset(fresh);
  state_ = DB_PROFILE_STATE_LOADED;
}

bool ProfileStore::SetAsideDamaged() {
  for (int i = 0; i < 1000; ++i) {
    std::string aside = path_ + ".damaged";
    if (i > 0) aside += "." + std::to_string(i);
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      DB_TRACE("damaged profile %s kept as %s", path_.c_str(), aside.c_str());
      return true;
    }
    if (errno != EEXIST) break;
  }
  DB_TRACE("cannot set the damaged profile %s aside: %s", path_.c_str(), std::strerror(errno));
  return false;
}

bool ProfileStore::Save() {
  StringWriter writer;
  doc_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return WriteFileAtomically(path_, writer.text);
}

bool ProfileStore::Update(const std::function<int(pugi::xml_node root)>& change) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (flags_ & DB_PROFILE_READONLY) {
    DB_TRACE("profile %s is read-only", path_.c_str());
    return false;
  }
  if (!MakeFolders(folder())) {
    DB_TRACE("cannot create the profile folder %s", folder().c_str());
    return false;
  }
  SharedFileGuard guard(path_);
  if (!guard.locked()) return false;
  Refresh();
  if (state_ == DB_PROFILE_STATE_DAMAGED) {
    // Keep what cannot be read; the fresh profile goes in its place.
    if (!SetAsideDamaged()) return false;
    stamp_valid_ = false;
    Refresh();
  }
  int r = -1;
  try {
    r = change(root());
  } catch (...) {
    stamp_valid_ = false;  // partial changes: read the file again on next access
    throw;
  }
  if (r == 0) return true;
  if (r > 0 && Save()) {
    stamp_ = StampOf(path_);
    state_ = DB_PROFILE_STATE_LOADED;
    return true;
  }
  // Failed: drop what is in memory and read the file again on next access.
  stamp_valid_ = false;
  Refresh();
  return false;
}

}  // namespace drawbase::platform
