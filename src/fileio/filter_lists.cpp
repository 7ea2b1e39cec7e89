// File-type lists, candidate lists and the queries over the filter table.
#include "app/app_state.h"
#include "fileio/filters.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>

#include <algorithm>
#include <cstring>

namespace drawbase::fileio {

namespace {

// A description as it appears in a list: a '|' would split the entry, so it becomes '/'.
std::string ListText(const char* description) {
  std::string text = description;
  std::replace(text.begin(), text.end(), '|', '/');
  return text;
}

// The list of the filters that `take` admits, in table order; `same` tells whether an entry
// repeats the one before (and is left out). Parts are separated by '|' while the list is
// built; the caller's extra text keeps its own '|' separators; every '|' becomes a NUL.
template <typename Take, typename Same>
std::string BuildList(HTABLE table, const std::string& extra, Take take, Same same) {
  // With one admitted filter "Drawing" for extension "dwg" and an empty extra, the list grows to
  // "Drawing (*.dwg)|*.dwg||". It ends as "Drawing (*.dwg)\0*.dwg\0\0\0", since each '|' becomes a
  // NUL and one more NUL is appended.
  std::string list;
  const DbFilterDescriptor* previous = nullptr;
  for (const FilterEntry& e : Filters(table)) {
    // Hidden filters are skipped before the repeat test and never become `previous`, so they
    // cannot hide a later entry.
    if (!take(e.d) || (e.d->flags & DB_FILTER_HIDDEN)) continue;
    // Only the entry just before is compared, so a repeat with a different filter between them
    // stays in the list.
    if (previous && same(previous, e.d)) continue;
    previous = e.d;
    list += ListText(e.d->description) + " (*." + e.d->extension + ")|*." + e.d->extension + "|";
  }
  list += extra;
  list += "|";
  std::replace(list.begin(), list.end(), '|', '\0');
  list.push_back('\0');
  return list;
}

char* NarrowBlock(const std::string& list) {
  auto* block = static_cast<char*>(DBAPINewEx(list.size() + 1));
  if (block) std::memcpy(block, list.data(), list.size());
  return block;
}

WCHAR* WideBlock(const std::string& list) {
  // Each NUL-separated part converts on its own.
  std::u16string wide;
  std::size_t start = 0;
  // Empty parts still give a NUL, so the run of NULs that ends the narrow list survives: "a\0\0"
  // becomes u"a\0\0".
  while (start < list.size()) {
    std::size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    wide += platform::Utf8ToUtf16(std::string_view(list).substr(start, end - start));
    wide.push_back(u'\0');
    start = end + 1;
  }
  auto* block = static_cast<WCHAR*>(DBAPINewEx((wide.size() + 1) * sizeof(WCHAR)));
  if (block) std::memcpy(block, wide.data(), wide.size() * sizeof(WCHAR));
  return block;
}

bool SameExtension(const DbFilterDescriptor* a, const DbFilterDescriptor* b) {
  return SameText(a->extension, b->extension);
}

std::string ListForFlags(HTABLE table, uint16_t mask, const std::string& extra) {
  // A filter is admitted only when it has every bit of `mask`, so a zero mask admits every
  // non-hidden filter. Neighbours merge only when both extension and description match.
  return BuildList(
      table, extra, [&](const DbFilterDescriptor* d) { return (d->flags & mask) == mask; },
      [](const DbFilterDescriptor* a, const DbFilterDescriptor* b) {
        return SameExtension(a, b) && SameText(a->description, b->description);
      });
}

std::string ListForUse(HTABLE table, int for_read, int native, bool by_group, uint32_t group,
                       const std::string& extra) {
  uint32_t need = for_read ? DB_FILTER_CAN_READ : DB_FILTER_CAN_WRITE;
  return BuildList(
      table, extra,
      [&](const DbFilterDescriptor* d) {
        // The filter needs the asked read or write capability, and its native flag must equal
        // `native` taken as a boolean, so native and non-native filters never share a list. The
        // group test applies only when by_group is set. Neighbours with the same extension merge
        // even when their descriptions differ.
        return (d->flags & need) && (((d->flags & DB_FILTER_NATIVE) != 0) == (native != 0)) &&
               (!by_group || (d->groupMask & group));
      },
      SameExtension);
}

// Every exception becomes `failed`, so none leaves the extern "C" entry points that use this.
// Running out of memory also sets the API result to 1 first.
template <typename F>
auto Guarded(F&& f, decltype(f()) failed) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return failed;
  } catch (...) {
    return failed;
  }
}

std::string Narrow(const WCHAR* text) { return text ? platform::Utf16ToUtf8(text) : std::string(); }

}  // namespace

// All selection bits in `select` apply, and each reads the same `value` as a minimum rank, a group
// mask, a name pointer or a filter id, so combining two tests both against one number.
std::vector<uint32_t> Candidates(HTABLE table, int for_read, const std::string& path, uint32_t select,
                                 DB_UINT_PTR value, const char* description) {
  std::vector<std::pair<uint32_t, uint32_t>> found;  // rank, id
  std::string ext = ExtensionOf(path);
  uint32_t need = for_read ? DB_FILTER_CAN_READ : DB_FILTER_CAN_WRITE;
  for (const FilterEntry& e : Filters(table)) {
    const DbFilterDescriptor* d = e.d;
    if (!(d->flags & need)) continue;
    if ((select & DB_FILTER_SELECT_MIN_RANK) && d->rank < uint32_t(value)) continue;
    if ((select & DB_FILTER_SELECT_GROUP) && !(d->groupMask & uint32_t(value))) continue;
    // With name selection, a zero value matches no filter.
    if ((select & DB_FILTER_SELECT_NAME) &&
        (!value || !SameText(FilterName(table, e.id), reinterpret_cast<const char*>(value))))
      continue;
    if ((select & DB_FILTER_SELECT_ID) && e.id != uint32_t(value)) continue;
    if (select & DB_FILTER_SELECT_EXTENSION) {
      if (!SameText(d->extension, ext)) continue;
      // Only a write narrows by description; a read matches by extension alone.
      if (!for_read && description && *description && !SameText(d->description, description)) continue;
    }
    found.push_back({d->rank, e.id});
  }
  // Higher rank comes first, and the stable sort keeps table order among equal ranks: ranks 5, 9,
  // 5 for ids 2, 7, 4 give 7, 2, 4.
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<uint32_t> ids;
  for (auto& f : found) ids.push_back(f.second);
  return ids;
}

// The first non-hidden filter for `ext` (and `description`, when given) that `take` admits.
const DbFilterDescriptor* FirstFor(HTABLE table, const std::string& ext, const char* description,
                                   uint32_t need_flags, bool skip_hidden) {
  for (const FilterEntry& e : Filters(table)) {
    if (skip_hidden && (e.d->flags & DB_FILTER_HIDDEN)) continue;
    // need_flags must be present in full, so 0 lets any filter for the extension match.
    if ((e.d->flags & need_flags) != need_flags || !SameText(e.d->extension, ext)) continue;
    if (description && *description && !SameText(e.d->description, description)) continue;
    return e.d;
  }
  return nullptr;
}

}  // namespace drawbase::fileio

using namespace drawbase;
using namespace drawbase::fileio;

extern "C" DRAWBASE_API char* FilterGetFilterString(HAPP app, uint32_t entryId) {
  return Guarded(
      [&]() -> char* {
        const DbFilterDescriptor* d = FilterAt(FilterTable(app), entryId);
        if (!d) return nullptr;
        std::string ext = d->extension;
        // A single entry keeps its '|' separators, unlike the lists, which turn them into NULs.
        std::string text = ListText(d->description) + " (*." + ext + ")|*." + ext + "||";
        return NarrowBlock(text);
      },
      nullptr);
}

extern "C" DRAWBASE_API char* AppGetFileFilter(HAPP app, uint16_t flagMask, const char* extra) {
  return Guarded([&]() -> char* {
    HTABLE t = FilterTable(app);
    // A null extra counts as empty, and an application without a filter table gives null rather
    // than an empty list.
    return t ? NarrowBlock(ListForFlags(t, flagMask, extra ? extra : "")) : nullptr;
  }, nullptr);
}

extern "C" DRAWBASE_API char* AppGetFileFilterEx(HAPP app, int forRead, int native, const char* extra) {
  return Guarded([&]() -> char* {
    HTABLE t = FilterTable(app);
    return t ? NarrowBlock(ListForUse(t, forRead, native, false, 0, extra ? extra : "")) : nullptr;
  }, nullptr);
}

extern "C" DRAWBASE_API char* AppGetFileFilterEx2(HAPP app, int forRead, int native, uint32_t groupMask,
                                                  const char* extra) {
  return Guarded([&]() -> char* {
    HTABLE t = FilterTable(app);
    return t ? NarrowBlock(ListForUse(t, forRead, native, true, groupMask, extra ? extra : "")) : nullptr;
  }, nullptr);
}

extern "C" DRAWBASE_API WCHAR* AppGetFileFilter_w(HAPP app, uint16_t flagMask, const WCHAR* extra) {
  return Guarded([&]() -> WCHAR* {
    HTABLE t = FilterTable(app);
    return t ? WideBlock(ListForFlags(t, flagMask, Narrow(extra))) : nullptr;
  }, nullptr);
}

extern "C" DRAWBASE_API WCHAR* AppGetFileFilterEx_w(HAPP app, int forRead, int native, const WCHAR* extra) {
  return Guarded([&]() -> WCHAR* {
    HTABLE t = FilterTable(app);
    return t ? WideBlock(ListForUse(t, forRead, native, false, 0, Narrow(extra))) : nullptr;
  }, nullptr);
}

extern "C" DRAWBASE_API WCHAR* AppGetFileFilterEx2_w(HAPP app, int forRead, int native, uint32_t groupMask,
                                                     const WCHAR* extra) {
  return Guarded([&]() -> WCHAR* {
    HTABLE t = FilterTable(app);
    return t ? WideBlock(ListForUse(t, forRead, native, true, groupMask, Narrow(extra))) : nullptr;
  }, nullptr);
}

extern "C" DRAWBASE_API int AppGetNativeFileFilter(char* modulePathOut, uint32_t len1, char* prefixInOut,
                                                   uint32_t len2, uint32_t* cursor) {
  if (!cursor) return 0;
  return Guarded([&]() -> int {
    HTABLE t = FilterTable(AppGetCurrentApp());
    if (!t) return 0;
    // The wanted prefix is copied before anything is written, because prefixInOut is both input
    // and output.
    std::string wanted = prefixInOut ? prefixInOut : "";
    // A cursor of 0xFFFFFFFF starts at the first entry. Any other value skips entries up to and
    // including the one with that id, so an id not in the table ends the walk with 0.
    bool started = *cursor == 0xFFFFFFFFu;
    for (const FilterEntry& e : Filters(t)) {
      if (!started) {
        if (e.id == *cursor) started = true;
        continue;
      }
      bool native = e.d->flags & DB_FILTER_NATIVE;
      // Native filters are always returned; a non-native one only when its prefix matches a given,
      // non-empty prefix.
      if (!native && (wanted.empty() || !SameText(e.d->prefix, wanted))) continue;
      std::string path(DescriptorPath(e.d));
      // Buffer lengths above INT32_MAX are clamped to fit the int size. The entry's id then goes
      // into *cursor, so the next call resumes after this entry.
      if (modulePathOut && len1) app::CopyOutFull(path.c_str(), modulePathOut, int(std::min<uint32_t>(len1, INT32_MAX)));
      if (prefixInOut && len2) app::CopyOutFull(e.d->prefix, prefixInOut, int(std::min<uint32_t>(len2, INT32_MAX)));
      *cursor = e.id;
      return 1;
    }
    return 0;
  }, 0);
}

extern "C" DRAWBASE_API int AppHasFilter(HAPP app, const WCHAR* path, uint16_t flagMask) {
  if (!path) return 0;
  return Guarded([&]() -> int {
    HTABLE t = FilterTable(app);
    // Hidden filters count here, and every bit of flagMask must be present.
    return t && FirstFor(t, ExtensionOf(Narrow(path)), nullptr, flagMask, false) ? 1 : 0;
  }, 0);
}

extern "C" DRAWBASE_API int AppHasSetupFilter(HAPP app, int forRead, const char* ext, const char* description) {
  if (!ext) return 0;
  return Guarded([&]() -> int {
    HTABLE t = FilterTable(app);
    // For reading, the description is ignored. Only the first non-hidden filter for the extension
    // is examined, so if it lacks the set-up flag the answer is 0 even when a later filter has it.
    const DbFilterDescriptor* d = t ? FirstFor(t, ext, forRead ? nullptr : description, 0, true) : nullptr;
    if (!d) return 0;
    return (d->flags & (forRead ? DB_FILTER_READ_SETUP : DB_FILTER_WRITE_SETUP)) ? 1 : 0;
  }, 0);
}

extern "C" DRAWBASE_API int32_t AppSetupFilter(HAPP app, int forRead, const char* ext, const char* description) {
  if (!ext) return 0;
  return Guarded([&]() -> int32_t {
    HTABLE t = FilterTable(app);
    const DbFilterDescriptor* d = t ? FirstFor(t, ext, description, 0, false) : nullptr;
    if (!d) return 0;
    if (d->kind != DB_FILTER_KIND_MODULE) {
      DB_TRACE("filter set-up: automation and managed filters are not available here");
      return 0;
    }
    platform::Module module;
    if (!module.Load(std::string(DescriptorPath(d)))) return 0;
    std::string prefix = d->prefix;
    const char* use = forRead ? "READ" : "WRITE";
    // Set-up is called only when the module also exports the matching read or write entry, wide
    // name first: prefix "ABC" for reading tries "ABCREADW", then "ABCREAD", then calls
    // "ABCSETUP".
    if (!module.Entry((prefix + use + "W").c_str()) && !module.Entry((prefix + use).c_str())) return 0;
    auto setup = reinterpret_cast<DbFilterSetupProc>(module.Entry((prefix + "SETUP").c_str()));
    return setup ? setup(app, forRead) : 0;
  }, 0);
}

extern "C" DRAWBASE_API int32_t AppCheckFilterFileVersion(HDRAWING drawing, uint32_t value, const WCHAR* path,
                                                          const char* description) {
  if (!path) return 0;
  return Guarded([&]() -> int32_t {
    HTABLE t = FilterTable(DrawingGetApp(drawing));
    // Only a filter declaring DB_FILTER_CHECKVER is found, hidden or not. The module's prefix plus
    // "CHECKVER" entry then gives the result.
    const DbFilterDescriptor* d =
        t ? FirstFor(t, ExtensionOf(Narrow(path)), description, DB_FILTER_CHECKVER, false) : nullptr;
    if (!d || d->kind != DB_FILTER_KIND_MODULE) return 0;
    platform::Module module;
    if (!module.Load(std::string(DescriptorPath(d)))) {
      DB_TRACE("Can't load file filter module");
      return 0;
    }
    auto check = reinterpret_cast<DbFilterCheckVerProc>(module.Entry((std::string(d->prefix) + "CHECKVER").c_str()));
    return check ? check(value, drawing, path) : 0;
  }, 0);
}

extern "C" DRAWBASE_API int AppIsStorageFile(HAPP app, const WCHAR* path) {
  if (!path) return 0;
  return Guarded([&]() -> int {
    HTABLE t = FilterTable(app);
    const DbFilterDescriptor* d =
        t ? FirstFor(t, ExtensionOf(Narrow(path)), nullptr, DB_FILTER_CAN_WRITE, false) : nullptr;
    return d && (d->groupMask & DB_FILTER_GROUP_STORAGE) ? 1 : 0;
  }, 0);
}

extern "C" DRAWBASE_API uint32_t CreateFilterList(int forRead, const WCHAR* path, HAPP app, uint32_t selectFlags,
                                                  DB_UINT_PTR value, const char* description, uint32_t** idsOut) {
  // *idsOut is cleared first, so every failure leaves it null.
  if (idsOut) *idsOut = nullptr;
  return Guarded([&]() -> uint32_t {
    HTABLE t = FilterTable(app);
    if (!t) return 0;
    std::vector<uint32_t> ids = Candidates(t, forRead, Narrow(path), selectFlags, value, description);
    // The count is returned even when idsOut is null. With no candidates no block is allocated,
    // and a failed allocation returns 0 with *idsOut still null.
    if (idsOut && !ids.empty()) {
      auto* block = static_cast<uint32_t*>(DBAPINewEx(ids.size() * sizeof(uint32_t)));
      if (!block) return 0;
      std::memcpy(block, ids.data(), ids.size() * sizeof(uint32_t));
      *idsOut = block;
    }
    return uint32_t(ids.size());
  }, 0u);
}
