// Exported functions of the profile store: loading, key reads and writes, the current profile
// path, and document access for the table store module.
#include "platform/boundary.h"
#include "platform/environment.h"
#include "platform/profile_store.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>
#include <drawbase/profile.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

using drawbase::platform::Guarded;
using drawbase::platform::GuardedElse;

using namespace drawbase::platform;

namespace {

// Guards g_current_folder. Each successful Load overwrites that folder, so the last profile loaded
// wins, and CurrentFolder reads it. The string is created on the first Load and kept for the life
// of the process.
std::mutex g_current_mutex;
std::string* g_current_folder = nullptr;

// A null text becomes "", which ProfilePath then treats the same as a missing folder or name.
std::string Narrow(const WCHAR* text) { return text ? Utf16ToUtf8(text) : std::string(); }

// An empty or null folder means ProfileFolder(), and an empty name means DB_PROFILE_DEFAULT_NAME.
// An absolute name ignores the folder. Example: folder "/etc/x//" and name "a.xml" give
// "/etc/x/a.xml" once the trailing slashes are trimmed.
std::string ProfilePath(const char* folder, const char* name) {
  std::string dir = (folder && *folder) ? folder : ProfileFolder();
  std::string file = (name && *name) ? name : DB_PROFILE_DEFAULT_NAME;
  if (file[0] == '/') return file;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + file;
}

HPROFILE Load(uint32_t flags, const char* folder, const char* name) {
  return Guarded<HPROFILE>(nullptr, [&]() -> HPROFILE {
    auto* profile = new DbProfile(ProfilePath(folder, name), flags);
    {
      std::lock_guard<std::recursive_mutex> lock(profile->store.mutex());
      // The file is read once under the store's own lock. The folder is recorded even when the
      // file is missing or damaged, because it comes from the path. The two locks are taken one
      // after the other, never nested.
      profile->store.Refresh();
    }
    std::lock_guard<std::mutex> lock(g_current_mutex);
    if (!g_current_folder) g_current_folder = new std::string;
    *g_current_folder = profile->store.folder();
    return profile;
  });
}

// The value of section/key as held by the file, or null when either is missing.
const char* FindValue(ProfileStore& store, std::string_view section, std::string_view key) {
  // Names are matched by FindNamedChild, which ignores case, so section "Main" also finds "main".
  // A key without a value attribute reads as "", not as missing.
  pugi::xml_node s = FindNamedChild(store.root(), kProfileSection, section);
  if (!s) return nullptr;
  pugi::xml_node k = FindNamedChild(s, kProfileKey, key);
  if (!k) return nullptr;
  return k.attribute("value").as_string();
}

// A list of names: each followed by '\0', the whole by a second '\0' (the returned string
// holds the names and their terminators; the final one is added by the copy).
std::string NameList(pugi::xml_node parent, const char* element) {
  // Example: sections A and B give "A\0B\0".
  std::string list;
  for (pugi::xml_node n = parent.child(element); n; n = n.next_sibling(element)) {
    list += n.attribute("name").as_string();
    list.push_back('\0');
  }
  return list;
}

// Parses a whole 32-bit integer: optional sign, decimal or "0x" hexadecimal, surrounding
// blanks allowed. False for anything else.
bool ParseInt(const char* text, int* out) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  // A digit must follow the sign and prefix directly, so strtoull's own handling of blanks and
  // signs never applies: "- 5" and "--5" are refused.
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // A letter in a decimal number passes this test, but strtoull then stops at it and the check on
  // `end` refuses it.
  if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, base);
  while (*end == ' ' || *end == '\t') ++end;
  if (errno == ERANGE || *end != '\0') return false;
  long long s = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  // A hexadecimal value is taken as a 32-bit pattern. Example: "0xFFFFFFFF" gives -1, while the
  // decimal "4294967295" is refused.
  if (base == 16 && !negative && v <= 0xFFFFFFFFull) s = static_cast<int32_t>(static_cast<uint32_t>(v));
  // This also catches values too large for the cast above. Example: "-2147483648" gives INT_MIN,
  // and "-0xFFFFFFFF" gives -4294967295, which is refused.
  if (v > 0xFFFFFFFFull || s < INT_MIN || s > INT_MAX) return false;
  *out = static_cast<int>(s);
  return true;
}

int GetInt(HPROFILE profile, const char* section, const char* key, int defaultValue) {
  if (!profile || !section || !key) return defaultValue;
  // Each read refreshes first, so changes other processes make to the file are seen. A missing key
  // and a value that is not an integer both answer the default; the second one is also traced.
  return Guarded<int>(defaultValue, [&]() -> int {
    ProfileStore& store = profile->store;
    std::lock_guard<std::recursive_mutex> lock(store.mutex());
    store.Refresh();
    const char* value = FindValue(store, section, key);
    if (!value) return defaultValue;
    int result = 0;
    if (!ParseInt(value, &result)) {
      DB_TRACE("profile key [%s] %s: '%s' is not an integer; default %d used", section, key, value, defaultValue);
      return defaultValue;
    }
    return result;
  });
}

// The text of a key, a key list or a section list, as UTF-8; `list` tells the caller that the
// text is a '\0'-separated list.
std::string GetText(HPROFILE profile, const char* section, const char* key, const char* defaultValue,
                    bool* list) {
  *list = false;
  // A null profile answers the default even for list requests. A null section asks for all section
  // names. A null key asks for the key names of that section, and a missing section gives an empty
  // list, not the default.
  std::string fallback = defaultValue ? defaultValue : "";
  if (!profile) return fallback;
  ProfileStore& store = profile->store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  store.Refresh();
  if (!section) {
    *list = true;
    return NameList(store.root(), kProfileSection);
  }
  if (!key) {
    *list = true;
    pugi::xml_node s = FindNamedChild(store.root(), kProfileSection, section);
    return s ? NameList(s, kProfileKey) : std::string();
  }
  const char* value = FindValue(store, section, key);
  return value ? std::string(value) : fallback;
}

// When a list is cut short, its last kept name loses its end so the buffer ends in two
// terminators. For instance, with size 5 and "AB\0CD\0", this sets buffer[3], leaving "AB\0"
// followed by terminators.
template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& text, bool list, Char* buffer, DWORD size) {
  DWORD length = CopyToBuffer(std::basic_string_view<Char>(text), buffer, size);
  // A list cut short still ends with two terminators.
  if (list && buffer && size >= 2 && text.size() >= size - 1) buffer[size - 2] = Char(0);
  return length;
}

// The answer is 1 whenever Update succeeds. That includes a change that finds nothing to do (0
// from the lambda), because Update then returns true without saving. A null key removes the whole
// section, and a null value removes the key. A lambda answer of -1 makes Update read the file
// again and fail.
int Write(HPROFILE profile, const char* section, const char* key, const char* value) {
  if (!profile || !section || !*section) {
    DB_TRACE("profile write without %s", profile ? "a section name" : "a profile");
    return 0;
  }
  return Guarded<int>(0, [&]() -> int {
    return profile->store.Update([&](pugi::xml_node root) -> int {
      pugi::xml_node s = FindNamedChild(root, kProfileSection, section);
      if (!key) {
        if (!s) return 0;
        RemoveLaidOut(s);
        return 1;
      }
      pugi::xml_node k = s ? FindNamedChild(s, kProfileKey, key) : pugi::xml_node();
      if (!value) {
        if (!k) return 0;
        RemoveLaidOut(k);
        return 1;
      }
      // The value comparison is exact and case-sensitive, unlike the name lookups. An equal value
      // returns 0, so the file is not rewritten.
      if (k && std::string_view(k.attribute("value").as_string()) == value) return 0;
      if (!s) {
        // A new section goes after the last child of the root, laid out like its siblings.
        s = InsertLaidOut(root, kProfileSection, pugi::xml_node());
        if (!s || !s.append_attribute("name").set_value(section)) return -1;
      }
      if (!k) {
        // Keys go before any records a table store keeps in the same section: after the last
        // key, else first.
        pugi::xml_node last_key = s.last_child();
        while (last_key && std::strcmp(last_key.name(), kProfileKey) != 0) last_key = last_key.previous_sibling();
        // Example: for children key, key, record, `before` is the record. When the section has no
        // key, `before` is its first child.
        pugi::xml_node before = last_key ? last_key.next_sibling() : s.first_child();
        while (before && before.type() == pugi::node_pcdata) before = before.next_sibling();
        k = InsertLaidOut(s, kProfileKey, before);
        if (!k || !k.append_attribute("name").set_value(key)) return -1;
      }
      pugi::xml_attribute v = k.attribute("value");
      if (!v) v = k.append_attribute("value");
      return v.set_value(value) ? 1 : -1;
    }) ? 1 : 0;
  });
}

// Returns the folder of the last loaded profile, else ProfileFolder(), always ending in '/'.
// Example: "/home/u/.cfg" gives "/home/u/.cfg/", and "" gives "/".
std::string CurrentFolder() {
  std::lock_guard<std::mutex> lock(g_current_mutex);
  std::string folder = g_current_folder ? *g_current_folder : ProfileFolder();
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

}  // namespace

extern "C" {

DRAWBASE_API HPROFILE dbLoadPrivateProfile(DWORD flags, const char* folder, const char* name) {
  return Load(flags, folder, name);
}

// After conversion, a null folder or name becomes "", which Load handles like null, so both forms
// behave alike.
DRAWBASE_API HPROFILE dbLoadPrivateProfile_w(DWORD flags, const WCHAR* folder, const WCHAR* name) {
  return Guarded<HPROFILE>(nullptr, [&]() -> HPROFILE {
    return Load(flags, Narrow(folder).c_str(), Narrow(name).c_str());
  });
}

// The caller's handle is cleared, so a second dispose of the same variable does nothing.
DRAWBASE_API void dbDisposePrivateProfile(HPROFILE* profile) {
  if (!profile || !*profile) return;
  delete *profile;
  *profile = nullptr;
}

DRAWBASE_API int dbGetPrivateProfileInt(HPROFILE profile, const char* section, const char* key, int defaultValue) {
  return GetInt(profile, section, key, defaultValue);
}

DRAWBASE_API int dbGetPrivateProfileInt_w(HPROFILE profile, const WCHAR* section, const WCHAR* key,
                                          int defaultValue) {
  // Nulls are checked before narrowing, because Narrow would turn them into "" and GetInt would
  // then look up an empty name.
  if (!section || !key) return defaultValue;
  return Guarded<int>(defaultValue, [&]() -> int {
    return GetInt(profile, Narrow(section).c_str(), Narrow(key).c_str(), defaultValue);
  });
}

DRAWBASE_API DWORD dbGetPrivateProfileString(HPROFILE profile, const char* section, const char* key,
                                             const char* defaultValue, char* buffer, DWORD size) {
  // If the body fails, the fallback copies an empty string into the buffer.
  return GuardedElse([&]() -> DWORD {
    bool list = false;
    std::string text = GetText(profile, section, key, defaultValue, &list);
    return CopyOut(text, list, buffer, size);
  }, [&]() -> DWORD { return CopyToBuffer(std::string_view(), buffer, size); });
}

DRAWBASE_API DWORD dbGetPrivateProfileString_w(HPROFILE profile, const WCHAR* section, const WCHAR* key,
                                               const WCHAR* defaultValue, WCHAR* buffer, DWORD size) {
  return GuardedElse([&]() -> DWORD {
    bool list = false;
    std::string s = Narrow(section), k = Narrow(key), d = Narrow(defaultValue);
    // The original nulls are passed on rather than the narrowed "", because a null section or key
    // asks GetText for a list.
    std::string text = GetText(profile, section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                               d.c_str(), &list);
    return CopyOut(Utf8ToUtf16(text), list, buffer, size);
  }, [&]() -> DWORD { return CopyToBuffer(std::u16string_view(), buffer, size); });
}

DRAWBASE_API int dbWritePrivateProfileString(HPROFILE profile, const char* section, const char* key,
                                             const char* value) {
  return Write(profile, section, key, value);
}

DRAWBASE_API int dbWritePrivateProfileString_w(HPROFILE profile, const WCHAR* section, const WCHAR* key,
                                               const WCHAR* value) {
  return Guarded<int>(0, [&]() -> int {
    std::string s = Narrow(section), k = Narrow(key), v = Narrow(value);
    // Nulls are kept here as well, because a null key removes the section and a null value removes
    // the key.
    return Write(profile, section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, value ? v.c_str() : nullptr);
  });
}

// Gives the folder of the current profile with a trailing '/', not a file path.
DRAWBASE_API DWORD zrGetCurrentProfilePath(char* buffer, DWORD size) {
  return GuardedElse([&]() -> DWORD {
    return CopyToBuffer(std::string_view(CurrentFolder()), buffer, size);
  }, [&]() -> DWORD { return CopyToBuffer(std::string_view(), buffer, size); });
}

DRAWBASE_API DWORD zrGetCurrentProfilePath_w(WCHAR* buffer, DWORD size) {
  return GuardedElse([&]() -> DWORD {
    return CopyToBuffer(std::u16string_view(Utf8ToUtf16(CurrentFolder())), buffer, size);
  }, [&]() -> DWORD { return CopyToBuffer(std::u16string_view(), buffer, size); });
}

DRAWBASE_API DWORD dbProfileGetPath(HPROFILE profile, char* buffer, DWORD size) {
  if (!profile) return CopyToBuffer(std::string_view(), buffer, size);
  return CopyToBuffer(std::string_view(profile->store.path()), buffer, size);
}

// Returns -1 for no profile. Otherwise it reports the state left by the last Refresh or Update,
// without reading the file again.
DRAWBASE_API int dbProfileGetState(HPROFILE profile) {
  if (!profile) return -1;
  std::lock_guard<std::recursive_mutex> lock(profile->store.mutex());
  return profile->store.state();
}

// Refresh clears the problem text for a new or loaded profile, so in those states this copies "".
DRAWBASE_API DWORD dbProfileGetStateText(HPROFILE profile, char* buffer, DWORD size) {
  if (!profile) return CopyToBuffer(std::string_view(), buffer, size);
  return GuardedElse([&]() -> DWORD {
    std::lock_guard<std::recursive_mutex> lock(profile->store.mutex());
    std::string text = profile->store.problem();
    return CopyToBuffer(std::string_view(text), buffer, size);
  }, [&]() -> DWORD { return CopyToBuffer(std::string_view(), buffer, size); });
}

// `fn` gets the address of a node on this stack, valid only during the call. The store lock is
// held for the whole call, and fn's answer is returned as it is.
DRAWBASE_API int dbProfileRead(HPROFILE profile, DbProfileDocumentFn fn, void* user) {
  if (!profile || !fn) return -1;
  return Guarded<int>(-1, [&]() -> int {
    ProfileStore& store = profile->store;
    std::lock_guard<std::recursive_mutex> lock(store.mutex());
    store.Refresh();
    pugi::xml_node root = store.root();
    return fn(&root, user);
  });
}

// In Update, fn's answer is positive to save, 0 for nothing changed, and negative to drop its
// changes. This returns 1 when Update succeeds, which includes the nothing-changed case.
DRAWBASE_API int dbProfileUpdate(HPROFILE profile, DbProfileDocumentFn fn, void* user) {
  if (!profile || !fn) return 0;
  return Guarded<int>(0, [&]() -> int {
    return profile->store.Update([&](pugi::xml_node root) { return fn(&root, user); }) ? 1 : 0;
  });
}

}  // extern "C"

// `root` points to a pugi::xml_node, as handed to a DbProfileDocumentFn. The answer and the two
// functions below use raw node_struct pointers instead. A missing section with `create` unset
// gives null, from the empty node.
extern "C" DRAWBASE_API void* dbProfileSection(void* root, const char* section, int create) {
  if (!root || !section) return nullptr;
  return Guarded<void*>(nullptr, [&]() -> void* {
    pugi::xml_node parent = *static_cast<pugi::xml_node*>(root);
    pugi::xml_node s = FindNamedChild(parent, kProfileSection, section);
    if (!s && create) {
      s = InsertLaidOut(parent, kProfileSection, pugi::xml_node());
      s.append_attribute("name").set_value(section);
    }
    return s.internal_object();
  });
}

extern "C" DRAWBASE_API void* dbProfileNewElement(void* parent, const char* element, void* before) {
  if (!parent || !element || !*element) return nullptr;
  return Guarded<void*>(nullptr, [&]() -> void* {
    pugi::xml_node p(static_cast<pugi::xml_node_struct*>(parent));
    pugi::xml_node b(static_cast<pugi::xml_node_struct*>(before));
    // `before` must be a child of `parent`. A null `before` appends at the end.
    if (b && b.parent() != p) return nullptr;
    return InsertLaidOut(p, element, b).internal_object();
  });
}

extern "C" DRAWBASE_API void dbProfileRemoveElement(void* element) {
  // The blank text before the element is removed with it, so no empty line remains.
  if (element) RemoveLaidOut(pugi::xml_node(static_cast<pugi::xml_node_struct*>(element)));
}
