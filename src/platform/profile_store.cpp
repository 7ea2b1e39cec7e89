#include "platform/profile_store.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/file_io.h"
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

// Collects the serialised document in memory so that it reaches the file in one piece.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

bool IsBlank(pugi::xml_node n) {
  if (n.type() != pugi::node_pcdata) return false;
  for (const char* c = n.value(); *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

// Nesting of an element below the document: the root element is 0.
int Depth(pugi::xml_node n) {
  int depth = -1;
  for (; n && n.type() != pugi::node_document; n = n.parent()) ++depth;
  return depth;
}

std::string Indent(int depth) { return "\n" + std::string(std::size_t(depth > 0 ? 2 * depth : 0), ' '); }

// The last child that stands on a line of its own: anything but text.
pugi::xml_node LastMarkup(pugi::xml_node parent) {
  pugi::xml_node n = parent.last_child();
  while (n && n.type() == pugi::node_pcdata) n = n.previous_sibling();
  return n;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

pugi::xml_node InsertLaidOut(pugi::xml_node parent, const char* name, pugi::xml_node before) {
  if (before) {
    // Same line structure as the element it goes before: "<lead>new<lead>before".
    pugi::xml_node element = parent.insert_child_before(name, before);
    pugi::xml_node lead = element.previous_sibling();
    if (element && IsBlank(lead)) parent.insert_child_before(pugi::node_pcdata, before).set_value(lead.value());
    return element;
  }
  pugi::xml_node last = LastMarkup(parent);
  pugi::xml_node tail = IsBlank(parent.last_child()) ? parent.last_child() : pugi::xml_node();
  // The lead of the last child stays in the document while this runs: no copy is needed.
  std::string first_lead;
  const char* lead = "";
  if (last) {
    pugi::xml_node before_last = last.previous_sibling();
    if (IsBlank(before_last)) lead = before_last.value();
  } else {
    first_lead = Indent(Depth(parent) + 1);
    lead = first_lead.c_str();
  }
  pugi::xml_node element;
  if (tail) {
    element = parent.insert_child_before(name, tail);
  } else {
    element = parent.append_child(name);
    if (element && *lead) parent.append_child(pugi::node_pcdata).set_value(Indent(Depth(parent)).c_str());
  }
  if (element && *lead) parent.insert_child_before(pugi::node_pcdata, element).set_value(lead);
  return element;
}

void RemoveLaidOut(pugi::xml_node element) {
  pugi::xml_node parent = element.parent();
  if (!parent) return;
  pugi::xml_node lead = element.previous_sibling();
  if (IsBlank(lead)) parent.remove_child(lead);
  parent.remove_child(element);
}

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
  prolog_ = "<?xml version=\"1.0\"?>\n";
  epilog_ = "\n";
}

// Keeps the bytes of `text` (the file just parsed into doc_) that stand before and after the
// root element: they are written back as they were.
void ProfileStore::KeepOuterText(const std::string& text) {
  pugi::xml_node root = doc_.document_element();
  ptrdiff_t start = root.offset_debug();  // the root's name, just after its '<'
  if (start >= 1 && std::size_t(start) <= text.size() && text[std::size_t(start) - 1] == '<')
    prolog_ = text.substr(0, std::size_t(start) - 1);
  // The root ends where the white space before the first node after it begins (comments and
  // processing instructions may follow the root), or the file's trailing white space.
  std::size_t end = text.size();
  if (pugi::xml_node after = root.next_sibling()) {
    ptrdiff_t at = after.offset_debug();
    end = std::string::npos;
    if (at > 0 && std::size_t(at) <= text.size()) {
      std::size_t open = text.rfind('<', std::size_t(at) - 1);
      if (open != std::string::npos && std::size_t(at) - open <= 9) end = open;  // "<!--", "<?"
    }
  }
  if (end == std::string::npos) {
    // Not found in the text: the nodes after the root are written as the parser holds them.
    StringWriter writer;
    for (pugi::xml_node n = root.next_sibling(); n; n = n.next_sibling()) {
      writer.text += "\n";
      n.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    }
    epilog_ = writer.text + "\n";
    return;
  }
  while (end > 0 && IsSpace(text[end - 1])) --end;
  epilog_ = text.substr(end);
}

void ProfileStore::Refresh() {
  FileStamp now = StampOf(path_);
  if (stamp_valid_ && now == stamp_) return;
  stamp_ = now;
  stamp_valid_ = true;
  std::string text, error;
  FileStatus status = ReadRegularFile(path_, &text, &stamp_, &error);
  if (status == FileStatus::kMissing) {
    ResetEmpty();
    problem_.clear();
    state_ = DB_PROFILE_STATE_NEW;
    return;
  }
  if (status == FileStatus::kNotRegular) {
    DB_TRACE("profile %s; reads answer defaults and writes are refused", error.c_str());
    ResetEmpty();
    problem_ = error;
    state_ = DB_PROFILE_STATE_NOT_A_FILE;
    return;
  }
  if (status == FileStatus::kFailed) {
    // The system refused the read (an I/O error, no permission): the file may be sound. Reads
    // answer defaults meanwhile, the next access reads it again, and writes are refused until
    // it reads: a write must not set aside, or replace, a profile it could not see.
    DB_TRACE("profile %s cannot be read; reads answer defaults and writes are refused", error.c_str());
    ResetEmpty();
    problem_ = error;
    stamp_valid_ = false;
    state_ = DB_PROFILE_STATE_UNREADABLE;
    return;
  }
  std::string problem;
  pugi::xml_parse_result result = doc_.load_buffer(text.data(), text.size(), kProfileParseFlags, pugi::encoding_utf8);
  if (!result) {
    problem = std::string(result.description()) + " at byte " + std::to_string(result.offset);
  } else if (std::strcmp(doc_.document_element().name(), kProfileRoot) != 0) {
    problem = std::string("root element '") + doc_.document_element().name() + "' is not '" + kProfileRoot + "'";
  } else if (doc_.document_element().attribute("version").as_int(0) < 1) {
    problem = "missing or invalid version attribute";
  }
  if (!problem.empty()) {
    DB_TRACE("profile %s cannot be read (%s); reads answer defaults and the next write sets it aside",
             path_.c_str(), problem.c_str());
    ResetEmpty();
    problem_ = problem;
    state_ = DB_PROFILE_STATE_DAMAGED;
    return;
  }
  pugi::xml_node root = doc_.document_element();
  if (root.attribute("version").as_int() > kProfileVersion) {
    DB_TRACE("profile %s has version %d, newer than %d: unknown parts are kept as they are",
             path_.c_str(), root.attribute("version").as_int(), kProfileVersion);
  }
  KeepOuterText(text);
  problem_.clear();
  state_ = DB_PROFILE_STATE_LOADED;
}

bool ProfileStore::SetAsideDamaged(const std::string& real) {
  for (int i = 0; i < 1000; ++i) {
    std::string aside = real + ".damaged";
    if (i > 0) aside += "." + std::to_string(i);
    if (IoRenameNoReplace(real.c_str(), aside.c_str()) == 0) {
      DB_TRACE("damaged profile %s kept as %s", real.c_str(), aside.c_str());
      return true;
    }
    if (errno != EEXIST) break;
  }
  DB_TRACE("cannot set the damaged profile %s aside: %s", real.c_str(), std::strerror(errno));
  return false;
}

bool ProfileStore::Save(const std::string& target) {
  StringWriter writer;
  writer.text = prolog_;
  root().print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  writer.text += epilog_;
  return WriteFileAtomically(target, writer.text);
}

bool ProfileStore::Update(const std::function<int(pugi::xml_node root)>& change) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (flags_ & DB_PROFILE_READONLY) {
    DB_TRACE("profile %s is read-only", path_.c_str());
    return false;
  }
  // What is not a regular file is refused before anything is made beside it (a lock file).
  Refresh();
  if (state_ == DB_PROFILE_STATE_NOT_A_FILE) return false;
  if (!MakeFolders(folder())) {
    DB_TRACE("cannot create the profile folder %s", folder().c_str());
    return false;
  }
  SharedFileGuard guard(path_);
  if (!guard.locked()) return false;
  Refresh();
  if (state_ == DB_PROFILE_STATE_NOT_A_FILE) return false;
  if (state_ == DB_PROFILE_STATE_UNREADABLE) {
    DB_TRACE("profile %s not written: %s", path_.c_str(), problem_.c_str());
    return false;
  }
  std::string target = path_;
  if (state_ == DB_PROFILE_STATE_DAMAGED) {
    // Keep what cannot be read; the fresh profile goes in its place (through a link, in the
    // place of the file the link leads to, so the link leads to the fresh profile).
    std::string error;
    if (ResolveRegularFile(path_, &target, &error) != FileStatus::kOk) {
      DB_TRACE("the damaged profile is not set aside: %s", error.empty() ? "it is gone" : error.c_str());
      stamp_valid_ = false;
      return false;
    }
    if (!SetAsideDamaged(target)) return false;
    ResetEmpty();
    problem_.clear();
    state_ = DB_PROFILE_STATE_NEW;
  }
  int r = -1;
  try {
    r = change(root());
  } catch (...) {
    stamp_valid_ = false;  // partial changes: read the file again on next access
    throw;
  }
  if (r == 0) return true;
  if (r > 0 && Save(target)) {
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
