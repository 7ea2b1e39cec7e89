// The named-colour table of an application: the built-in palette (IDs 1 .. 255), the user's
// named colours (IDs 256 and above), the names and values of colours, and the profile section
// that keeps the user's colours.
#include "tables/colour_table.h"

#include "tables/layer_table.h"
#include "tables/style_notify.h"
#include "tables/style_text.h"
#include "tables/table_store_access.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/automation.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/foundation.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Palette colours 1 .. 255.
constexpr Rgb kPalette[255] = {
#include "tables/colour_palette.inc"
};

// Number of palette entries; also the number of slots reserved for palette IDs, where slot s holds
// ID s + 1 (palette ID 12 is slot 11).
constexpr uint32_t kPaletteSize = 255;
// Resource text IDs for the names of palette colours 1 .. 7, passed to ResourceTextW together with
// the matching text in kColourFallbacks as its fallback.
constexpr uint32_t kColourNames[7] = {29030, 29031, 29032, 29033, 29034, 29035, 29036};
constexpr const char16_t* kColourFallbacks[7] = {u"Red", u"Yellow", u"Green", u"Cyan", u"Blue", u"Magenta", u"B/W"};

// Red goes in the low byte, green in the next and blue in the third, leaving the top byte 0: (135,
// 206, 235) gives 0xEBCE87.
LONG RgbValue(const Rgb& c) { return LONG(c.r) | LONG(c.g) << 8 | LONG(c.b) << 16; }

// `index` must be 1 .. 255. Colours 1 .. 7 read "[n]" followed by their resource label, such as
// "[1]Red" when the fallback is used; the rest read "[n](r g b)", such as "[12](r g b)" with that
// entry's components.
std::string PaletteName(uint32_t index) {
  const Rgb& c = kPalette[index - 1];
  char buf[64];
  if (index <= 7) {
    std::string label = platform::Utf16ToUtf8(ResourceTextW(kColourNames[index - 1], kColourFallbacks[index - 1]));
    std::snprintf(buf, sizeof buf, "[%u]", index);
    return buf + label;
  }
  std::snprintf(buf, sizeof buf, "[%u](%d %d %d)", index, c.r, c.g, c.b);
  return buf;
}

// The palette index whose built-in name is `name` (exactly), or 0.
uint32_t PaletteIndexOf(std::string_view name) {
  // The digit loop stops adding once n passes 255, so long digit runs cannot overflow. Rebuilding
  // the name and comparing it rejects near misses: "[012](...)" parses to 12, but PaletteName(12)
  // starts "[12]", so the result is 0.
  if (name.size() < 3 || name[0] != '[') return 0;
  uint32_t n = 0;
  size_t i = 1;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n <= kPaletteSize; ++i) n = n * 10 + uint32_t(name[i] - '0');
  if (n == 0 || n > kPaletteSize) return 0;
  return PaletteName(n) == name ? n : 0;
}

// 4 NFE_TBL_PROP_BEFORE_CHANGE / 2 NFE_TBL_PROP_BEFORE_DELETE (table, ID), at once.
void Before(HTABLE table, DWORD code, DWORD id) {
  NotifyRecordScope scope(table);
  DbnfParam entry(id);
  DBNF_NOTIFY(0, code, 1, 2, scope.Object(), &entry);
}

}  // namespace

// A named table whose entries each hold one LONG colour in a data block. The overrides add
// notifications and keep user colours off palette IDs; FillPalette must run first to give the
// palette IDs 1 .. 255.
class CAppColorTable final : public CTableV2 {
 public:
  explicit CAppColorTable(std::string_view name)
      : CTableV2(name, 32, DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY, DB_TABLE_DATA_BLOCK, 1) {}

  // No owner is set until NewColorTable has filled the palette, so the palette additions announce
  // nothing.
  BOOL CanNotify(DWORD key) override { return owner() && CTableV2::CanNotify(key); }

  // User colours never take a palette ID; a palette colour's own name takes back its free ID.
  DWORD EntryNew(const char* name, void* data, DWORD size) override {
    std::vector<uint32_t> reserved;
    // While FillPalette runs nothing is held back, so each palette name can take its own ID in
    // order.
    uint32_t palette = filling_ ? 0 : PaletteIndexOf(name ? name : "");
    bool own_slot = false;
    if (palette) {
      // A name such as "[12](...)" looks for slot 11; when that slot is free it is moved to the
      // end of the free list and nothing is held back.
      auto at = std::find(free_slots_.begin(), free_slots_.end(), palette - 1);
      if (at != free_slots_.end()) {
        free_slots_.erase(at);
        free_slots_.push_back(palette - 1);
        own_slot = true;
      }
    }
    if (!filling_ && !own_slot) {
      std::vector<uint32_t> rest;
      // Free slots below 255 are taken out of the free list, so the base class can only hand out
      // IDs of 256 and above.
      for (uint32_t s : free_slots_) (s < kPaletteSize ? reserved : rest).push_back(s);
      free_slots_.swap(rest);
      // Slots the table has never used below 255 are held back as well. If next_new_slot_ is 250,
      // slots 250 .. 254 are held and next_new_slot_ jumps to 255; afterwards they sit in the free
      // list.
      for (uint32_t s = next_new_slot_; s < kPaletteSize; ++s) reserved.push_back(s);
      if (next_new_slot_ < kPaletteSize) next_new_slot_ = kPaletteSize;
    }
    DWORD id = CTableV2::EntryNew(name, data, size);
    // The held slots go back to the front of the free list whether or not the add succeeded, so a
    // failed add loses no palette slot.
    free_slots_.insert(free_slots_.begin(), reserved.begin(), reserved.end());
    if (id && CanNotify(id)) NotifyStyleAdded(handle(), id, data);
    return id;
  }

  // The result is 0 on every path. Liveness is checked again after the before-delete announcement,
  // because by then the entry may no longer be live.
  int EntryDelete(DWORD id, BOOL dispose_data) override {
    if (!Live(id)) return 0;
    bool notify = CanNotify(id) != 0;
    NotifyRecordScope scope(handle(), notify);
    if (notify) Before(handle(), NFE_TBL_PROP_BEFORE_DELETE, id);
    if (!Live(id)) return 0;
    // The colour and name are captured before the deletion, since the deletion notice reports them
    // afterwards.
    LONG value = Value(id);
    std::u16string name = NameW(id);
    CTableV2::EntryDelete(id, dispose_data);
    if (notify) NotifyStyleDeleted(handle(), id, name, &value, sizeof value);
    return 0;
  }

  DWORD EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) override {
    bool notify = Live(id) && !locked() && CanNotify(id);
    NotifyRecordScope scope(handle(), notify);
    // The old colour is read before the change so that the change notice can carry both the old
    // and the new value.
    LONG before = Value(id);
    if (notify) Before(handle(), NFE_TBL_PROP_BEFORE_CHANGE, id);
    DWORD got = CTableV2::EntrySetData(id, data, variable_id, wide);
    if (got && notify) {
      DbnfParam entry(id), old_value(DbnfBytes{&before, sizeof before}), now(static_cast<const void*>(data));
      DBNF_NOTIFY(0, NFE_TBL_PROP_CHANGE, 0, 4, scope.Object(), &entry, &old_value, &now);
    }
    return got;
  }

  DWORD EntrySetName(DWORD id, const char* name) override {
    if (!Live(id)) return 0;
    std::u16string before = NameW(id);
    bool notify = CanNotify(id) != 0;
    NotifyRecordScope scope(handle(), notify);
    DWORD got = CTableV2::EntrySetName(id, name);
    // A rename that leaves the name text as it was announces nothing.
    if (got && notify && before != NameW(id)) NotifyStyleRenamed(handle(), id, before, NameW(id));
    return got;
  }

  // Fills each non-null record the same way: empty value text, VT_UI4, the entry ID and up to 260
  // characters of its name. Only `ui` gets a label and an editor kind. The result is 0 for an
  // unknown ID.
  int GetPropertyInfo(DWORD id, DbPropertyInfo* info, DbPropertyInfo* ui) override {
    if (!EntryExists(id)) return 0;
    for (DbPropertyInfo* r : {info, ui}) {
      if (!r) continue;
      DbPropertyInfoClear(r);
      r->value = CopyText("");
      r->vartype = VT_UI4;
      r->id = id;
      EntryGetNameW(id, r->name, 260);
    }
    if (ui) {
      ui->label = ui->name;
      ui->editorKind = 7;
    }
    return 1;
  }

  // The colour held by an entry, -2 when it holds none.
  LONG Value(DWORD id) {
    const void* data = EntryGetData(id);
    // Data blocks smaller than a LONG count as holding no colour.
    if (!data || DBAPIMemSize(data) < sizeof(LONG)) return DB_COLOR_UNDEFINED;
    LONG v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }

  // Each palette colour must receive an ID equal to its index. The first mismatch stops the loop,
  // frees that block and returns false. Blocks already added belong to the table.
  bool FillPalette() {
    filling_ = true;
    bool ok = true;
    for (uint32_t i = 1; i <= kPaletteSize && ok; ++i) {
      auto* block = static_cast<LONG*>(DBAPINewEx(sizeof(LONG)));
      if (!block) return false;
      *block = RgbValue(kPalette[i - 1]);
      // A throwing add frees the block it was given before rethrowing; the blocks added before it
      // stay with the table.
      try {
        ok = AddNamed(PaletteName(i), block, sizeof(LONG)) == i;
      } catch (...) {
        DBAPIDisposeEx(block);
        throw;
      }
      if (!ok) DBAPIDisposeEx(block);
    }
    filling_ = false;
    return ok;
  }

  // Adds a user colour unless its name is taken; true when added.
  bool AddUserColour(const std::string& name, LONG value) {
    auto* block = static_cast<LONG*>(DBAPINewEx(sizeof(LONG)));
    // Allocation failure is thrown rather than reported as false, so that false means only that
    // the name was taken.
    if (!block) throw std::bad_alloc();
    *block = value;
    if (AddNamed(name, block, sizeof(LONG))) return true;
    DBAPIDisposeEx(block);
    return false;
  }

 private:
  // True only while FillPalette runs; EntryNew then skips palette matching and holding back slots.
  bool filling_ = false;
};

HTABLE NewColorTable(void* app, const char* prefix) {
  try {
    // The unique_ptr destroys the table on every early return or throw; release hands it to
    // AttachTable only on success.
    std::unique_ptr<CAppColorTable> t(new CAppColorTable(std::string(prefix ? prefix : "") + "_NamedColors_"));
    // The palette blocks go with the table, also when filling it fails part way.
    t->set_dispose_data_on_destroy(1);
    // The owner is set only after filling, so CanNotify stays false for all 255 palette additions.
    if (!t->FillPalette()) return nullptr;
    t->set_owner(app);
    return AttachTable(t.release(), 2, true);
  } catch (const std::bad_alloc&) {
    // Running out of memory sets result code 1 and yields null instead of propagating.
    DBAPISetResult(1);
    return nullptr;
  }
}

namespace {

// Null when the handle's table is not a colour table.
CAppColorTable* ColoursOf(HTABLE table) { return dynamic_cast<CAppColorTable*>(TableOf(table)); }

// Strips bytes up to and including space, which covers control characters, from both ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The colour of a record's three component texts: -2 when all three are -1, -1 when any is
// -1, out of 0 .. 255 or not a whole number; else the RGB value.
LONG ComponentsValue(std::string_view red, std::string_view green, std::string_view blue) {
  long long c[3];
  std::string_view text[3] = {red, green, blue};
  int undefined = 0;
  bool bad = false;
  for (int i = 0; i < 3; ++i) {
    // " 12, 34 ,56" trims to 12, 34 and 56, giving 12 | 34 << 8 | 56 << 16 = 0x38220C. "x,-1,-1"
    // is bad, so it gives -1 rather than -2.
    if (!StyleParseInt(Trim(text[i]), &c[i]) || c[i] < -1 || c[i] > 255) bad = true;
    else if (c[i] == -1) ++undefined;
  }
  if (undefined == 3) return DB_COLOR_UNDEFINED;
  if (bad || undefined) return -1;
  return LONG(c[0] | c[1] << 8 | c[2] << 16);
}

// A special colour value, its resource text ID (0 when it has none) and its fallback text.
struct Special {
  LONG value;
  uint32_t text;
  const char* fallback;
};
// In the order names are tried.
constexpr Special kSpecials[] = {
    {DB_COLOR_BYOBJECT, 29029, "By Object"}, {DB_COLOR_BYLAYER, 28761, "By Layer"},
    {DB_COLOR_BYBLOCK, 28760, "By Block"},   {DB_COLOR_BYPEN, 28762, "By Pen"},
    {DB_COLOR_NONE, 28766, "None"},          {DB_COLOR_BYBACKGROUND, 0, "By drawing background color"},
};

std::string SpecialName(const Special& s) {
  // Entries with text 0 always use the fallback as it stands, without resource lookup.
  if (!s.text) return s.fallback;
  std::u16string fallback = platform::Utf8ToUtf16(s.fallback);
  return platform::Utf16ToUtf8(ResourceTextW(s.text, fallback.c_str()));
}

}  // namespace

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

// The bit pattern picks the case. -3 .. -8 are special names. 0xFF0000nn is palette entry nn, so
// 0xFF00000C gives palette 12's name. A value with a zero top byte is named by the first user
// colour of exactly that value, else as "(r g b)", so 0x0000FF gives "(255 0 0)" when unnamed.
// Anything else, such as -1, -2 or 0xFF000000, gives an empty name.
DRAWBASE_API LONG AppGetZrColorName(HAPP app, LONG color, char* buffer, LONG size) {
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    std::string name;
    CAppColorTable* t = app ? ColoursOf(NamedColorsGetHandle(app)) : nullptr;
    uint32_t bits = uint32_t(color);
    if (color <= -3 && color >= -8) {
      for (const Special& s : kSpecials)
        if (s.value == color) name = SpecialName(s);
    } else if ((bits & 0xFF000000u) == 0xFF000000u && (bits & 0x00FFFF00u) == 0) {
      if (t && (bits & 0xFF)) name = t->NameA(bits & 0xFF);
    } else if ((bits & 0xFF000000u) == 0) {
      DWORD cursor = 0;
      if (t)
        for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor))
          if (id >= DB_COLOR_FIRST_USER_ID && t->Value(id) == color) {
            name = t->NameA(id);
            break;
          }
      if (name.empty()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "(%u %u %u)", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
        name = buf;
      }
    }
    if (room) buffer[0] = 0;
    return LONG(platform::CopyToBuffer(std::string_view(name), buffer, room));
  });
}

// Special names are tried first and case-insensitively, so a user colour named like a special
// cannot be reached by name. A palette ID gives DB_COLOR_PALETTE(id) rather than its stored RGB; a
// user ID gives its stored value.
DRAWBASE_API LONG AppGetZrColorValue(HAPP app, const char* name) {
  if (!name || !*name) return DB_COLOR_UNDEFINED;
  return Guarded<LONG>(DB_COLOR_UNDEFINED, [&]() -> LONG {
    for (const Special& s : kSpecials)
      if (platform::CompareNoCase(std::string_view(name), SpecialName(s)) == 0) return s.value;
    CAppColorTable* t = app ? ColoursOf(NamedColorsGetHandle(app)) : nullptr;
    if (!t) return DB_COLOR_UNDEFINED;
    DWORD cursor = 0;
    DWORD id = t->FindFirst(&cursor, name);
    if (!id) return DB_COLOR_UNDEFINED;
    if (id < DB_COLOR_FIRST_USER_ID) return DB_COLOR_PALETTE(id);
    return t->Value(id);
  });
}

// Returns -1 for a missing argument or an unreadable section, otherwise the number of colours
// added. Names already taken are neither added nor counted. Notifications are off during the load
// and restored on both the normal and the throwing path.
DRAWBASE_API LONG LoadColorTable(HTABLE table, HPROFILE profile, const char* section) {
  CAppColorTable* t = ColoursOf(table);
  if (!t || !profile || !section) return -1;
  return Guarded<LONG>(-1, [&]() -> LONG {
    std::vector<StoreRecord> records;
    if (ReadSectionRecords(profile, section, &records) != SectionRead::Ok) return -1;
    BOOL was = t->GetIsNotifyChanges();
    t->SetIsNotifyChanges(FALSE);
    LONG added = 0;
    try {
      for (const StoreRecord& r : records) {
        std::string_view v = r.value;
        size_t commas[3];
        int found = 0;
        // Up to three commas are found from the right, so a name may itself contain commas. In
        // "Sky, light,135,206,235" the name is "Sky, light" and the value is 0xEBCE87.
        for (size_t at = v.size(); found < 3 && at > 0;) {
          size_t c = v.rfind(',', at - 1);
          if (c == std::string_view::npos) break;
          commas[found++] = c;
          at = c;
        }
        std::string name(found ? v.substr(0, commas[found - 1]) : v);
        // With fewer than three commas the value is -2 and the name ends at the leftmost comma
        // found: "Teal,1,2" gives "Teal" with no colour.
        LONG value = found < 3 ? DB_COLOR_UNDEFINED
                               : ComponentsValue(v.substr(commas[2] + 1, commas[1] - commas[2] - 1),
                                                 v.substr(commas[1] + 1, commas[0] - commas[1] - 1),
                                                 v.substr(commas[0] + 1));
        if (name.empty()) {
          DB_TRACE("colour record without a name skipped");
          continue;
        }
        if (t->AddUserColour(name, value)) ++added;
      }
    } catch (...) {
      if (was) t->SetIsNotifyChanges(TRUE);
      throw;
    }
    if (was) t->SetIsNotifyChanges(TRUE);
    return added;
  });
}

// Writes only user colours, in table order, as records named "RGB1", "RGB2" and so on, each
// holding "name,r,g,b". A record with the same name, compared case-insensitively, is replaced;
// otherwise the record is appended. A protected section without merge gives 0 and writes nothing.
DRAWBASE_API LONG SaveColorTable(HTABLE table, HPROFILE profile, const char* section, DWORD sectionFlags, int merge) {
  CAppColorTable* t = ColoursOf(table);
  if (!t || !profile || !section) return -1;
  return Guarded<LONG>(-1, [&]() -> LONG {
    SectionWriter w;
    bool is_protected = false;
    if (!w.Open(profile, section, sectionFlags, t->first_id(), t->flags(), merge == 0, &is_protected)) return -1;
    if (is_protected && !merge) return 0;
    LONG n = 0;
    DWORD cursor = 0;
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) {
      if (id < DB_COLOR_FIRST_USER_ID) continue;
      LONG v = t->Value(id);
      char parts[48];
      // Any value with top-byte bits, such as -2, is written as -1,-1,-1, which LoadColorTable
      // reads back as -2.
      if (uint32_t(v) & 0xFF000000u) std::snprintf(parts, sizeof parts, ",-1,-1,-1");
      else std::snprintf(parts, sizeof parts, ",%d,%d,%d", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
      StoreRecord rec{id, VT_BSTR, platform::Utf8ToUtf16("RGB" + std::to_string(++n)), t->NameA(id) + parts};
      auto same = std::find_if(w.records.begin(), w.records.end(),
                               [&](const StoreRecord& o) { return platform::CompareNoCase(o.name, rec.name) == 0; });
      if (same != w.records.end()) *same = std::move(rec);
      else w.records.push_back(std::move(rec));
    }
    if (!w.Commit()) return -1;
    return n;
  });
}

}  // extern "C"
