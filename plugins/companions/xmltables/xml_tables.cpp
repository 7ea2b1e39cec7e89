// The table store: table records kept in sections of a profile file.
//
//   <section name="Layer_Table" first-id="1" table-flags="2" flags="0">
//     <record id="1" name="0" type="8">text of the value</record>
//   </section>
//
// A section is read into memory whole; a section opened for writing collects its records in
// memory and is written in one update of the profile (under the profile's file lock) when it
// is disposed, so a reader never sees half a section.
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/table_store.h>

#include <pugixml.hpp>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#define XML_TRACE(...)                                        \
  do {                                                        \
    if (g_bZRDebugEnable && g_bZRRWDebugEnable)               \
      ZRDebugLine(__FILE__, __LINE__, __VA_ARGS__);           \
  } while (0)

namespace {

struct Record {
  uint32_t id = 0;
  uint16_t type = 0;
  std::string name;   // UTF-8
  std::string value;  // UTF-8
};

// UTF-8 <-> UTF-16 for names and values (malformed input becomes U+FFFD).
std::u16string ToWide(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &n, s.data(), int32_t(s.size()),
                       0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(n) : 0);
  return out;
}

std::string ToUtf8(const char16_t* s) {
  if (!s) return {};
  int32_t length = u_strlen(reinterpret_cast<const UChar*>(s));
  std::string out(size_t(length) * 3 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &n, reinterpret_cast<const UChar*>(s), length, 0xFFFD, nullptr,
                     &status);
  out.resize(U_SUCCESS(status) ? size_t(n) : 0);
  return out;
}

// A whole decimal 32-bit unsigned number, or false.
bool ParseId(const char* text, uint32_t* id) {
  if (!text || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

Record FromInfo(const DbPropertyInfo* info) {
  Record r;
  r.id = info->id;
  r.type = info->vartype;
  r.name = ToUtf8(info->label ? info->label : info->name);
  if (info->valueW)
    r.value = ToUtf8(info->valueW);
  else if (info->value)
    r.value = info->value;
  return r;
}

}  // namespace

struct DbXmlSection {
  HPROFILE profile = nullptr;
  std::string name;
  bool writing = false;
  bool changed = false;
  bool is_protected = false;
  uint32_t section_flags = 0, first_id = 0, table_flags = 0;
  std::vector<Record> records;
  std::unordered_map<uint32_t, size_t> by_id;
  std::u16string label;  // the full name of the last record handed out, when it is long

  void Index() {
    by_id.clear();
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].id) by_id.emplace(records[i].id, i);
  }
};

namespace {

int ReadSection(void* root, void* user) {
  auto* s = static_cast<DbXmlSection*>(user);
  pugi::xml_node node(static_cast<pugi::xml_node_struct*>(dbProfileSection(root, s->name.c_str(), 0)));
  if (!node) return 0;
  s->is_protected = node.attribute("protected").as_bool(false);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "record") != 0) {
      if (std::strcmp(child.name(), "key") != 0)
        XML_TRACE("section %s: unknown element <%s> left as it is", s->name.c_str(), child.name());
      continue;
    }
    Record r;
    const char* type = child.attribute("type").as_string("0");
    char* end = nullptr;
    unsigned long t = std::strtoul(type, &end, 10);
    if (!ParseId(child.attribute("id").as_string(nullptr), &r.id) || *end || t > 0xFFFF) {
      XML_TRACE("section %s: record '%s' with id '%s' type '%s' skipped", s->name.c_str(),
                child.attribute("name").as_string(), child.attribute("id").as_string(), type);
      continue;
    }
    r.type = static_cast<uint16_t>(t);
    r.name = child.attribute("name").as_string();
    r.value = child.child_value();
    s->records.push_back(std::move(r));
  }
  return 1;
}

// Puts the section's attributes and records into `node`, in place of the records it held;
// false when memory runs out.
bool FillSection(pugi::xml_node node, const DbXmlSection* s) {
  auto set = [&](const char* attr, uint32_t v) {
    pugi::xml_attribute a = node.attribute(attr);
    if (!a) a = node.append_attribute(attr);
    a.set_value(v);
  };
  set("first-id", s->first_id);
  set("table-flags", s->table_flags);
  set("flags", s->section_flags);
  for (pugi::xml_node child = node.child("record"); child;) {
    pugi::xml_node next = child.next_sibling("record");
    dbProfileRemoveElement(child.internal_object());
    child = next;
  }
  // The value is the record's whole text, kept exactly (white space, CR, CR LF included).
  for (const Record& r : s->records) {
    pugi::xml_node e(static_cast<pugi::xml_node_struct*>(dbProfileNewElement(node.internal_object(), "record", nullptr)));
    if (!e || !e.append_attribute("id").set_value(r.id) || !e.append_attribute("name").set_value(r.name.c_str()) ||
        !e.append_attribute("type").set_value(unsigned(r.type)))
      return false;
    if (!r.value.empty() && !e.append_child(pugi::node_pcdata).set_value(r.value.c_str())) return false;
  }
  return true;
}

std::string Serialised(pugi::xml_node node) {
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } writer;
  node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return writer.text;
}

int WriteSection(void* root, void* user) {
  auto* s = static_cast<DbXmlSection*>(user);
  // A section saved as it already stands (every table is saved at shut-down) leaves the file
  // alone: the change is tried on a copy first, and nothing is written when the copy comes out
  // the same.
  pugi::xml_node old(static_cast<pugi::xml_node_struct*>(dbProfileSection(root, s->name.c_str(), 0)));
  if (old) {
    // The copy sits at the section's depth, so that records are laid out the same way.
    pugi::xml_document scratch;
    pugi::xml_node copy = scratch.append_child("profile").append_copy(old);
    if (copy && FillSection(copy, s) && Serialised(copy) == Serialised(old)) return 0;
  }
  pugi::xml_node node(static_cast<pugi::xml_node_struct*>(dbProfileSection(root, s->name.c_str(), 1)));
  if (!node) return -1;
  return FillSection(node, s) ? 1 : -1;
}

DbXmlSection* Open(HPROFILE profile, const char* section, bool writing) {
  if (!profile || !section || !*section) return nullptr;
  auto* s = new DbXmlSection;
  s->profile = profile;
  s->name = section;
  s->writing = writing;
  int found = dbProfileRead(profile, &ReadSection, s);
  if (found <= 0 && !writing) {
    delete s;
    return nullptr;
  }
  s->Index();
  return s;
}

}  // namespace

extern "C" {

DRAWBASE_API DbXmlSection* xmlGetProfileSection(HPROFILE profile, const char* section, DWORD) {
  try {
    return Open(profile, section, false);
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return nullptr;
  }
}

DRAWBASE_API DbXmlSection* xmlWriteProfileSection(HPROFILE profile, const char* section, DWORD sectionFlags,
                                                 DWORD firstId, DWORD tableFlags, int* isProtected) {
  try {
    DbXmlSection* s = Open(profile, section, true);
    if (!s) return nullptr;
    s->section_flags = sectionFlags;
    s->first_id = firstId;
    s->table_flags = tableFlags;
    if (isProtected) *isProtected = s->is_protected ? 1 : 0;
    return s;
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return nullptr;
  }
}

DRAWBASE_API DbXmlSection* xmlTableNew(HPROFILE profile, const char* section) {
  return xmlWriteProfileSection(profile, section, 0, 1, 0, nullptr);
}

DRAWBASE_API int xmlTableEntryGet(DbXmlSection* s, DB_UINT_PTR* cursor, DbPropertyInfo* info) {
  if (!s || !cursor || !info || *cursor >= s->records.size()) return 0;
  try {
    const Record& r = s->records[*cursor];
    ++*cursor;
    info->id = r.id;
    info->vartype = r.type;
    std::u16string name = ToWide(r.name);
    size_t n = name.size() < 259 ? name.size() : 259;
    std::memcpy(info->name, name.data(), n * sizeof(char16_t));
    info->name[n] = 0;
    if (name.size() > 259) {
      s->label = std::move(name);
      info->label = s->label.data();
    } else {
      info->label = nullptr;
    }
    if (r.type == DB_TABLE_WIDE_TEXT) {
      std::u16string w = ToWide(r.value);
      DbPropertyInfoSetValueW(info, w.c_str());
    } else {
      DbPropertyInfoSetValue(info, r.value.c_str());
    }
    return 1;
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return 0;
  }
}

DRAWBASE_API int xmlTableEntryAdd(DbXmlSection* s, const DbPropertyInfo* info) {
  if (!s || !info) return 0;
  try {
    s->records.push_back(FromInfo(info));
    if (info->id) s->by_id.emplace(info->id, s->records.size() - 1);
    s->changed = true;
    return 1;
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return 0;
  }
}

DRAWBASE_API int xmlTableEntrySet(DbXmlSection* s, const DbPropertyInfo* info) {
  if (!s || !info || !info->id) return 0;
  auto it = s->by_id.find(info->id);
  if (it == s->by_id.end()) return 0;
  try {
    s->records[it->second] = FromInfo(info);
    s->changed = true;
    return 1;
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return 0;
  }
}

DRAWBASE_API int xmlTableRemoveEntries(DbXmlSection* s) {
  if (!s) return 0;
  s->records.clear();
  s->by_id.clear();
  s->changed = true;
  return 1;
}

DRAWBASE_API int xmlTableDispose(DbXmlSection* s) {
  if (!s) return 0;
  int ok = 1;
  if (s->writing && s->changed) ok = dbProfileUpdate(s->profile, &WriteSection, s);
  delete s;
  return ok;
}

DRAWBASE_API void xmlTableDiscard(DbXmlSection* s) { delete s; }

DRAWBASE_API HPROFILE xmlProfileNew(const char* path) { return dbLoadPrivateProfile(0, nullptr, path); }

// Every change is written when its section is disposed; a profile has nothing left to save.
DRAWBASE_API int xmlProfileSave(HPROFILE profile) {
  int state = profile ? dbProfileGetState(profile) : -1;
  return state == DB_PROFILE_STATE_LOADED || state == DB_PROFILE_STATE_NEW;
}

}  // extern "C"
