// Custom properties: values a user attaches to one graphic under a name, kept in the graphic's
// custom property block as one property-set section (section size and property count, the
// property-ID/offset pairs, then the typed values; property 0 is the name dictionary and
// property 1 the code page, UTF-8). Names get their IDs from the application's property map,
// so one name has one ID across the graphics of an application.
#include "graphics/custom_block.h"

#include "graphics/graphic_internal.h"
#include "graphics/property_internal.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/property.h>
#include <drawbase/table.h>

#include <cstring>
#include <memory>
#include <set>
#include <strings.h>

using drawbase::platform::Guarded;

namespace drawbase::graphics {

namespace {

// Property 0 holds no value: its table offset points at the name dictionary, which
// SerializeSection writes first and ParseSection reads with ReadDictionary instead of ReadValue.
constexpr DWORD kDictionary = 0;
constexpr DWORD kCodePage = 1;
// The code page is written as a VT_I2, so 65001 is kept as the signed 16-bit value 65001 - 65536 =
// -535, which has the same bits as 65001 read unsigned.
constexpr int16_t kUtf8CodePage = int16_t(65001 - 65536);
// No text of a custom property is longer than this; a block that says otherwise is damaged.
constexpr uint32_t kTextMax = 1u << 24;

// ---- writing ----
struct Out {
  // The bytes built so far. U32 appends the four bytes of a value in host order, and Pad adds zero
  // bytes up to the next multiple of 4, which keeps every value offset 4-aligned as ParseSection
  // requires (at % 4).
  std::string b;
  void U32(uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
  void Raw(const void* p, std::size_t n) { b.append(static_cast<const char*>(p), n); }
  void Pad() {
    while (b.size() % 4) b.push_back(0);
  }
};

// The width of a fixed-size value type; 0 for the text types and the empty ones, -1 unknown.
int FixedWidth(VARTYPE vt) {
  // Writing and reading share this one table: PutValue writes exactly `width` bytes and ReadValue
  // reads exactly `width` bytes, so a type added here changes both sides together.
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR: return 4;
    case VT_R8: case VT_I8: case VT_UI8: case VT_CY: case VT_DATE: return 8;
    case VT_EMPTY: case VT_NULL: case VT_BSTR: case VT_LPSTR: case VT_LPWSTR: return 0;
    default: return -1;
  }
}

// GraphicAddProperty checks this before a value reaches a section, and ReadValue refuses width -1,
// so section values have a known width or are text or empty types.
bool StorableType(VARTYPE vt) { return FixedWidth(vt) >= 0; }

void PutValue(Out& o, const VARIANT& v) {
  o.U32(v.vt);
  int width = FixedWidth(v.vt);
  if (width > 0) {
    // All value members of the VARIANT union start at the same address, so the first `width` bytes
    // at llVal are the value of any fixed type; a VT_I2 writes just the two bytes of iVal.
    o.Raw(&v.llVal, std::size_t(width));
  } else if (v.vt == VT_BSTR || v.vt == VT_LPSTR) {
    // BSTR text is converted using its stored length rather than a terminator; a null pszVal is
    // written as the empty text.
    std::string text = v.vt == VT_BSTR ? platform::Utf16ToUtf8(std::u16string_view(
                                             reinterpret_cast<const char16_t*>(v.bstrVal), DbSysStringLen(v.bstrVal)))
                                       : std::string(v.pszVal ? v.pszVal : "");
    // The count includes the terminator: "ab" is written as count 3, then 'a', 'b', 0, and
    // ReadValue demands that last byte be 0.
    o.U32(uint32_t(text.size() + 1));
    o.Raw(text.c_str(), text.size() + 1);
  } else if (v.vt == VT_LPWSTR) {
    // For UTF-16 text the count is in 16-bit units, not bytes: "ab" gives count 3 and 6 bytes.
    std::u16string text = v.pwszVal ? std::u16string(reinterpret_cast<const char16_t*>(v.pwszVal)) : u"";
    o.U32(uint32_t(text.size() + 1));
    o.Raw(text.c_str(), (text.size() + 1) * 2);
  }
  // Padding after each value keeps the next value's offset 4-aligned.
  o.Pad();
}

// ---- reading: every read is checked against the section's end ----
struct In {
  const unsigned char* p;
  std::size_t size;
  // The second test runs only after at <= size, so `size - at` cannot wrap and `at + n` is never
  // formed: with size 20, Has(16, 8) and Has(25, 0) are both false.
  bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  // No bounds check here: every caller tests Has first. memcpy reads the word whatever the
  // alignment of p + at.
  uint32_t U32(std::size_t at) const {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
  }
};

// Reads one typed value at `at`: a type word, then `width` raw bytes, nothing for empty or null,
// or a count and that many text units. Text of either width comes back as a VT_BSTR the caller
// owns, so a parsed section never points into the block.
bool ReadValue(const In& in, std::size_t at, VARIANT* out) {
  if (!in.Has(at, 4)) return false;
  uint32_t type = in.U32(at);
  // VARTYPE is 16 bits; a larger type word would be cut down to some other type, so it is refused.
  if (type > 0xFFFF) return false;
  VARTYPE vt = VARTYPE(type);
  int width = FixedWidth(vt);
  at += 4;
  // `out` is initialised before any failing return, so the caller can always clear it.
  DbVariantInit(out);
  if (width < 0) return false;
  if (width > 0) {
    if (!in.Has(at, std::size_t(width))) return false;
    std::memcpy(&out->llVal, in.p + at, std::size_t(width));
    out->vt = vt;
    return true;
  }
  if (vt == VT_EMPTY || vt == VT_NULL) {
    out->vt = vt;
    return true;
  }
  if (!in.Has(at, 4)) return false;
  uint32_t count = in.U32(at);
  at += 4;
  // A written text always has at least its terminator, so 0 is refused; kTextMax bounds how much
  // an untrusted count can make this function allocate.
  if (count == 0 || count > kTextMax) return false;
  if (vt == VT_LPWSTR) {
    // count is at most 2^24, so count * 2 cannot overflow.
    if (!in.Has(at, std::size_t(count) * 2)) return false;
    std::u16string text(count, u'\0');
    std::memcpy(text.data(), in.p + at, std::size_t(count) * 2);
    // The last unit must be the terminator, and it is removed before the BSTR is made: count 3
    // holding "ab" gives a BSTR of length 2.
    if (text.back() != 0) return false;
    text.pop_back();
    // Kept as a BSTR: the section owns what it reads.
    out->bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), uint32_t(text.size()));
    if (!out->bstrVal) return false;
    out->vt = VT_BSTR;
    return true;
  }
  // VT_BSTR and VT_LPSTR values both arrive here; the count - 1 bytes before the terminator are
  // taken as UTF-8 and converted to UTF-16.
  if (!in.Has(at, count) || in.p[at + count - 1] != 0) return false;
  std::u16string wide = platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(in.p + at), count - 1));
  out->bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(wide.data()), uint32_t(wide.size()));
  if (!out->bstrVal) return false;
  out->vt = VT_BSTR;
  return true;
}

// Dictionary layout: a count, then for each entry its ID, a name length including the terminator
// and the name bytes, with no padding between entries.
bool ReadDictionary(const In& in, std::size_t at, std::vector<std::pair<DWORD, std::string>>* names) {
  if (!in.Has(at, 4)) return false;
  uint32_t count = in.U32(at);
  at += 4;
  // Each entry needs at least 8 bytes, so a count above size / 8 cannot fit and is refused before
  // the loop starts.
  if (count > in.size / 8) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!in.Has(at, 8)) return false;
    DWORD id = in.U32(at);
    uint32_t length = in.U32(at + 4);
    at += 8;
    if (length == 0 || length > kTextMax || !in.Has(at, length) || in.p[at + length - 1] != 0) return false;
    names->emplace_back(id, std::string(reinterpret_cast<const char*>(in.p + at), length - 1));
    at += length;
  }
  return true;
}

// The first pointer-sized bytes of the block are the cache slot; the returned reference lets
// callers read or replace the parsed section in place. The block must exist and be at least
// pointer-sized.
CustomSection*& Cache(GraphicStruct* g) { return *static_cast<CustomSection**>(g->custom_properties); }

// The u32 at offset 8, read with memcpy so the block's alignment does not matter.
uint32_t HeaderSize(const void* block) {
  uint32_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(block) + kCustomSizeOffset, 4);
  return size;
}

// True when the block's own size word lies inside the block.
bool HeaderFits(const void* block) {
  std::size_t held = DBAPIMemSize(block);
  // held - kCustomHeader is taken only once held >= 16, so it cannot wrap: a 40-byte block fits
  // any size word up to 24.
  return held >= kCustomHeader && HeaderSize(block) <= held - kCustomHeader;
}

}  // namespace

// A section owns its values: destroying it clears each VARIANT and frees the BSTRs made by
// ReadValue or GraphicAddProperty. Putting a VARIANT into a property by plain assignment hands it
// over, and the giver must not clear it too.
CustomSection::~CustomSection() {
  for (CustomProperty& p : properties) DbVariantClear(&p.value);
}

CustomProperty* CustomSection::Find(DWORD id) {
  for (CustomProperty& p : properties)
    if (p.id == id) return &p;
  return nullptr;
}

// Names match without regard to case, so "Color" and "color" name one property.
CustomProperty* CustomSection::FindName(const std::string& name) {
  for (CustomProperty& p : properties)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) return &p;
  return nullptr;
}

// With one property, count is 3 (dictionary, code page, the property), the table ends at 8 + 8 * 3
// = 32, the dictionary lies at offset 32, and each later offset is 32 plus the value bytes before
// it.
std::string SerializeSection(const CustomSection& section) {
  // Values first (their offsets are needed for the table), then the whole section.
  const std::size_t count = section.properties.size() + 2;
  const std::size_t table_end = 8 + 8 * count;
  Out values;
  std::vector<std::pair<DWORD, uint32_t>> offsets;
  offsets.emplace_back(kDictionary, uint32_t(table_end));
  // The dictionary counts only the named properties, not the two fixed entries.
  values.U32(uint32_t(section.properties.size()));
  for (const CustomProperty& p : section.properties) {
    values.U32(p.id);
    values.U32(uint32_t(p.name.size() + 1));
    values.Raw(p.name.c_str(), p.name.size() + 1);
  }
  values.Pad();
  // The code page comes right after the padded dictionary.
  offsets.emplace_back(kCodePage, uint32_t(table_end + values.b.size()));
  values.U32(VT_I2);
  values.Raw(&kUtf8CodePage, 2);
  values.Pad();
  for (const CustomProperty& p : section.properties) {
    offsets.emplace_back(p.id, uint32_t(table_end + values.b.size()));
    PutValue(values, p.value);
  }
  Out o;
  // The first word is the size of the whole section, header and table included; ParseSection
  // checks it against the bytes it is given.
  o.U32(uint32_t(table_end + values.b.size()));
  o.U32(uint32_t(count));
  for (auto [id, at] : offsets) {
    o.U32(id);
    o.U32(at);
  }
  o.b += values.b;
  return o.b;
}

CustomSection* ParseSection(const unsigned char* bytes, std::size_t size) {
  In in{bytes, size};
  if (!in.Has(0, 8)) return nullptr;
  uint32_t section_size = in.U32(0);
  uint32_t count = in.U32(4);
  // in.size is narrowed to the section, so no later read reaches past section_size even when the
  // caller passes more bytes.
  if (section_size < 8 || section_size > size) return nullptr;
  in.size = section_size;
  // The table must fit in the section: with section_size 40, at most (40 - 8) / 8 = 4 entries.
  // Dividing avoids an overflowing count * 8.
  if (count > (section_size - 8) / 8) return nullptr;
  const std::size_t table_end = 8 + std::size_t(count) * 8;
  std::vector<std::pair<DWORD, std::string>> names;
  bool dictionary = false;
  std::set<DWORD> seen;
  auto section = std::make_unique<CustomSection>();
  for (uint32_t i = 0; i < count; ++i) {
    // The count bound above keeps 8 + 8 * count within section_size, so these table reads need no
    // Has test.
    DWORD id = in.U32(8 + 8 * std::size_t(i));
    uint32_t at = in.U32(12 + 8 * std::size_t(i));
    // Each offset must point past the table, be 4-aligned as Pad writes them, leave room for a
    // type word, and carry an ID not seen before in this table.
    if (at < table_end || at % 4 || !in.Has(at, 4) || !seen.insert(id).second) return nullptr;
    if (id == kDictionary) {
      if (!ReadDictionary(in, at, &names)) return nullptr;
      dictionary = true;
      continue;
    }
    VARIANT value;
    DbVariantInit(&value);
    // On any failing return the unique_ptr destroys the partly built section and clears the values
    // it already holds.
    if (!ReadValue(in, at, &value)) {
      DbVariantClear(&value);
      return nullptr;
    }
    // The code page is read so that a malformed one fails the parse, then dropped;
    // SerializeSection always writes UTF-8.
    if (id == kCodePage) {
      DbVariantClear(&value);
      continue;
    }
    // Apart from the dictionary and the code page, every ID must have a DB_PROP_CUSTOM_BITS bit
    // set.
    if ((id & DB_PROP_CUSTOM_BITS) == 0) {
      DbVariantClear(&value);
      return nullptr;
    }
    CustomProperty p;
    p.id = id;
    // The value moves into the property and is not cleared here.
    p.value = value;
    section->properties.push_back(std::move(p));
  }
  // Values with no dictionary have no names, so the block is refused; a section with no values and
  // no dictionary parses as empty.
  if (!dictionary && !section->properties.empty()) return nullptr;
  for (auto& [id, name] : names) {
    CustomProperty* p = section->Find(id);
    if (!p || !p->name.empty()) return nullptr;  // a name for no value, or two names
    p->name = std::move(name);
  }
  // A value the dictionary leaves unnamed makes the whole block unreadable.
  for (const CustomProperty& p : section->properties)
    if (p.name.empty()) return nullptr;
  // The caller owns the returned section.
  return section.release();
}

// The header is checked on every call before the cache, so a damaged block yields null each time
// and nothing is ever stored over it.
CustomSection* SectionOf(GraphicStruct* g) {
  if (!g->custom_properties) return nullptr;
  if (!HeaderFits(g->custom_properties)) {
    DB_TRACE("damaged custom property block kept as it is (its size word lies outside it)");
    return nullptr;
  }
  if (CustomSection* cached = Cache(g)) return cached;
  auto* bytes = static_cast<const unsigned char*>(g->custom_properties) + kCustomHeader;
  // The bytes after the 16-byte header, limited to the size word that HeaderFits confirmed lies
  // inside the block.
  CustomSection* section = ParseSection(bytes, HeaderSize(g->custom_properties));
  if (!section) {
    DB_TRACE("damaged custom property block kept as it is (not parsed)");
    return nullptr;
  }
  // The block's cache slot now owns the section; ReleaseCustomBlock deletes it with the block.
  Cache(g) = section;
  return section;
}

// On true the block owns `section` (or it is deleted); on false the caller still owns it.
bool StoreSection(GraphicStruct* g, CustomSection* section) {
  if (section->properties.empty()) {
    // The slot is emptied first when it holds this same section, so ReleaseCustomBlock does not
    // delete it a second time.
    if (g->custom_properties && Cache(g) == section) Cache(g) = nullptr;
    delete section;
    ReleaseCustomBlock(g);
    return true;
  }
  std::string bytes = SerializeSection(*section);
  // The new block is filled completely before the old one is released, so a failed allocation
  // leaves the old block and its cache as they were.
  void* block = DBAPINewEx(kCustomHeader + bytes.size());
  if (!block) return false;
  auto* b = static_cast<unsigned char*>(block);
  uint32_t size = uint32_t(bytes.size());
  std::memcpy(b + kCustomSizeOffset, &size, 4);
  b[kCustomStateOffset] = kCustomCurrent;
  std::memcpy(b + kCustomHeader, bytes.data(), bytes.size());
  // Emptying the slot keeps ReleaseCustomBlock from deleting the section that is moving into the
  // new block's slot.
  if (g->custom_properties && Cache(g) == section) Cache(g) = nullptr;  // moves to the new block
  ReleaseCustomBlock(g);
  g->custom_properties = block;
  Cache(g) = section;
  return true;
}

// When the size word does not fit, every byte after the header is reported, so a damaged block
// still goes to a file writer whole: a 100-byte block with a size word of 500 gives 84.
const unsigned char* CustomBytes(const GraphicStruct* g, std::size_t* size) {
  *size = 0;
  if (!g->custom_properties) return nullptr;
  std::size_t held = DBAPIMemSize(g->custom_properties);
  if (held < kCustomHeader) return nullptr;
  *size = HeaderFits(g->custom_properties) ? HeaderSize(g->custom_properties) : held - kCustomHeader;
  return static_cast<const unsigned char*>(g->custom_properties) + kCustomHeader;
}

// Every byte is copied, header and damaged blocks included. The destination's block pointer is
// overwritten without being released.
bool CopyCustomBlock(GraphicStruct* to, const GraphicStruct* from) {
  if (!from->custom_properties) return true;
  std::size_t size = DBAPIMemSize(from->custom_properties);
  to->custom_properties = DBAPINewEx(size);
  if (!to->custom_properties) return false;
  std::memcpy(to->custom_properties, from->custom_properties, size);
  // The cache slot holds the source's parsed section; the copy parses its own.
  if (size >= sizeof(void*)) std::memset(to->custom_properties, 0, sizeof(void*));
  return true;
}

void ReleaseCustomBlock(GraphicStruct* g) {
  if (!g->custom_properties) return;
  // The cached section is deleted only when the block is long enough to hold the slot, so a short
  // block is not read past its end.
  if (DBAPIMemSize(g->custom_properties) >= sizeof(void*)) delete Cache(g);
  DBAPIDisposeEx(g->custom_properties);
  g->custom_properties = nullptr;
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

namespace {

constexpr int kPropertyMapSlot = 23;
constexpr DWORD kFirstCustomId = 0x40000000u;
constexpr std::size_t kOldHeader = 40;
constexpr unsigned char kLegacyGuid[16] = {0x00, 0x11, 0x48, 0x6A, 0x31, 0xE5, 0xCF, 0x11,
                                           0xA1, 0x15, 0x00, 0xA0, 0x24, 0x15, 0x8D, 0xAF};

// Falls back to the current application so that a graphic without one still maps names to IDs.
HAPP AppFor(GraphicStruct* g) {
  HAPP app = GraphicGetApp(g);
  return app ? app : AppGetCurrentApp();
}

// The section to change: the parsed one, or a new empty one when the graphic has no block.
// Null when the graphic's block is damaged: it is kept as it is and not written over.
CustomSection* SectionToChange(GraphicStruct* g, bool* fresh) {
  *fresh = false;
  if (CustomSection* s = SectionOf(g)) return s;
  // A block is present but did not parse: null, so the damaged bytes are never replaced.
  if (g->custom_properties) return nullptr;
  *fresh = true;
  return new CustomSection;
}

// Legacy data is recognised by its first 16 bytes matching kLegacyGuid; the size test keeps the
// comparison inside a shorter block.
bool IsLegacyData(const void* data) {
  return data && DBAPIMemSize(data) >= sizeof kLegacyGuid && std::memcmp(data, kLegacyGuid, sizeof kLegacyGuid) == 0;
}

// A child whose data_kind is 4 yields no data pointer, so its data word is never examined as a
// block.
const void* ChildData(const GraphicStruct* child) {
  return child->data_kind == 4 ? nullptr : reinterpret_cast<const void*>(child->data);
}

}  // namespace

// Returns the ID kept with the name's entry in the application's property map, adding the entry on
// first use, so later calls with the same name give the same ID; 0 means none.
DRAWBASE_API DWORD AppFindPropertyID(HAPP app, const char* name) {
  if (!app || !name || !*name) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    HTABLE t = AppGetTableEx(app, kPropertyMapSlot);
    if (!t) return 0;
    DWORD cursor = 0;
    if (DWORD e = TableEntryGetIDFirst(t, &cursor, name))
      return DWORD(reinterpret_cast<DB_UINT_PTR>(TableEntryGetData(t, e, nullptr)));
    DWORD e = TableEntryNew(t, name, nullptr, 0, 0);
    // Entry numbers at or above kFirstCustomId would overlap that bit, so they are refused; entry
    // 5 gives the ID 0x40000005.
    if (!e || e >= kFirstCustomId) return 0;
    DWORD id = kFirstCustomId | e;
    TableEntrySetData(t, e, reinterpret_cast<void*>(DB_UINT_PTR(id)), 0);
    return id;
  });
}

// Sets the named property, replacing the value of a name already present, and returns its ID; 0 on
// any failure, with the graphic unchanged.
DRAWBASE_API DWORD GraphicAddProperty(HGRAPHIC graphic, const char* name, const VARIANT* value) {
  if (!IsLive(graphic) || !name || !*name || !value) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    VARIANT copy;
    DbVariantInit(&copy);
    // The section keeps its own copy; a type FixedWidth cannot place is refused here so it never
    // reaches PutValue.
    if (DbVariantCopyInd(&copy, value) != 0 || !StorableType(copy.vt)) {
      DbVariantClear(&copy);
      DB_TRACE("a custom property of type %u cannot be kept", unsigned(value->vt));
      return 0;
    }
    // A VT_LPSTR is taken as UTF-8 and converted to UTF-16, so both text types are kept as BSTRs.
    if (copy.vt == VT_LPSTR || copy.vt == VT_LPWSTR) {
      // Borrowed texts are kept as strings of the section's own.
      std::u16string text = copy.vt == VT_LPSTR ? drawbase::platform::Utf8ToUtf16(copy.pszVal ? copy.pszVal : "")
                                                : std::u16string(copy.pwszVal ? reinterpret_cast<const char16_t*>(copy.pwszVal) : u"");
      copy.vt = VT_BSTR;
      copy.bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), uint32_t(text.size()));
      if (!copy.bstrVal) return 0;
    }
    bool fresh = false;
    CustomSection* section = SectionToChange(graphic, &fresh);
    if (!section) {
      DbVariantClear(&copy);
      return 0;
    }
    // An existing value is swapped in place and the old one kept aside until the store succeeds.
    CustomProperty* p = section->FindName(name);
    const bool existed = p != nullptr;
    VARIANT old;
    DbVariantInit(&old);
    if (existed) {
      old = p->value;
      p->value = copy;
    } else {
      DWORD id = AppFindPropertyID(AppFor(graphic), name);
      // An ID this section already holds under a name FindName did not match is refused, since a
      // second slot with one ID would make ParseSection reject the block.
      if (!id || section->Find(id)) {
        DbVariantClear(&copy);
        // Only a section made here is deleted; a cached one stays with its block unchanged.
        if (fresh) delete section;
        return 0;
      }
      CustomProperty added;
      added.id = id;
      added.name = name;
      added.value = copy;
      section->properties.push_back(std::move(added));
      p = &section->properties.back();
    }
    DWORD id = p->id;
    // On failure the property is put back as it was, and a fresh section that StoreSection did not
    // take is deleted.
    if (!StoreSection(graphic, section)) {
      // Out of memory: the graphic keeps what it had.
      DbVariantClear(&p->value);
      if (existed)
        p->value = old;
      else
        section->properties.pop_back();
      if (fresh) delete section;
      DBAPISetResult(1);
      return 0;
    }
    // The old value is released only once the new block holds the replacement.
    DbVariantClear(&old);
    TouchGraphic(graphic);
    return id;
  });
}

// Removes the property with `id` and re-stores the section; when none are left, StoreSection drops
// the whole block and deletes the section.
DRAWBASE_API int GraphicDeleteProperty(HGRAPHIC graphic, DWORD id) {
  if (!IsLive(graphic)) return 0;
  return Guarded<int>(0, [&]() -> int {
    CustomSection* section = SectionOf(graphic);
    if (!section) return 0;
    for (auto it = section->properties.begin(); it != section->properties.end(); ++it) {
      if (it->id != id) continue;
      VARIANT gone = it->value;
      std::string name = it->name;
      section->properties.erase(it);
      // If storing fails the property is appended again: its content comes back, but at the end of
      // the order.
      if (!StoreSection(graphic, section)) {
        CustomProperty back;
        back.id = id;
        back.name = name;
        back.value = gone;
        section->properties.push_back(std::move(back));
        return 0;
      }
      DbVariantClear(&gone);
      TouchGraphic(graphic);
      return 1;
    }
    return 0;
  });
}

// Drops the block whether it parses or not; the graphic is touched only if it had one.
DRAWBASE_API int GraphicDeleteCustomProperties(HGRAPHIC graphic) {
  if (!IsLive(graphic)) return 0;
  if (graphic->custom_properties) TouchGraphic(graphic);
  ReleaseCustomBlock(graphic);
  return 1;
}

// The size CustomBytes reports, so a damaged block counts in full.
DRAWBASE_API DWORD GraphicGetCustomDataSize(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return 0;
  std::size_t size = 0;
  CustomBytes(graphic, &size);
  return DWORD(size);
}

DRAWBASE_API const void* GraphicGetCustomData(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return nullptr;
  std::size_t size = 0;
  const unsigned char* bytes = CustomBytes(graphic, &size);
  // Null rather than a pointer to nothing when the size is 0.
  return size ? bytes : nullptr;
}

// Makes a block of `size` bytes for the caller to fill and marks it current; only when the graphic
// has no block. The bytes are checked on the first SectionOf, so bad ones show up there.
DRAWBASE_API void* GraphicSetCustomDataSize(HGRAPHIC graphic, DWORD size) {
  if (!IsLive(graphic) || size == 0) return nullptr;
  if (graphic->custom_properties) {
    DB_TRACE("Unexpected Custom Properties Data");
    return nullptr;
  }
  return Guarded<void*>(nullptr, [&]() -> void* {
    void* block = DBAPINewEx(kCustomHeader + std::size_t(size));
    if (!block) return nullptr;
    auto* b = static_cast<unsigned char*>(block);
    std::memcpy(b + kCustomSizeOffset, &size, 4);
    b[kCustomStateOffset] = kCustomCurrent;
    graphic->custom_properties = block;
    return b + kCustomHeader;
  });
}

// Walks the circular child list once for a regen-data child holding legacy data, parses what
// follows its 40-byte header, stores it as the graphic's block and disposes of the child.
DRAWBASE_API int dbUpdateOldVersionCustomProperty(HGRAPHIC graphic) {
  if (!IsLive(graphic) || graphic->custom_properties || !graphic->first_child) return 0;
  return Guarded<int>(0, [&]() -> int {
    GraphicStruct* child = graphic->first_child;
    do {
      const void* data = ChildData(child);
      if (child->type == DB_GRF_TYPE_REGEN_DATA && IsLegacyData(data)) {
        std::size_t old = DBAPIMemSize(data);
        if (old < kOldHeader) {
          DB_TRACE("old custom property data of %zu bytes is too short: kept as it is", old);
          return 0;
        }
        const auto* bytes = static_cast<const unsigned char*>(data) + kOldHeader;
        // The section lies after the old 40-byte header; the unique_ptr frees it if storing fails.
        std::unique_ptr<CustomSection> section(ParseSection(bytes, old - kOldHeader));
        if (!section) {
          DB_TRACE("old custom property data is damaged: kept as it is");
          return 0;
        }
        if (!StoreSection(graphic, section.get())) return 0;
        // StoreSection now owns the section.
        section.release();
        // The old data is consumed: it goes with the child that held it.
        DBAPIDisposeEx(reinterpret_cast<void*>(child->data));
        // The data word is cleared after the block is freed, so GraphicDispose finds no data block
        // on the child.
        child->data = 0;
        HGRAPHIC gone = child;
        GraphicDispose(&gone);
        // Returns at once: the child list has just changed, so the walk does not go on.
        return 1;
      }
      child = child->next;
    } while (child != graphic->first_child);
    return 0;
  });
}

// The first regen-data child that does not hold legacy data; legacy children are skipped.
DRAWBASE_API HGRAPHIC GetRegenDataGraphic(HGRAPHIC graphic) {
  if (!IsGraphic(graphic) || !graphic->regen_method || !graphic->first_child) return nullptr;
  GraphicStruct* child = graphic->first_child;
  do {
    if (child->type == DB_GRF_TYPE_REGEN_DATA && !IsLegacyData(ChildData(child))) return child;
    child = child->next;
  } while (child != graphic->first_child);
  return nullptr;
}
