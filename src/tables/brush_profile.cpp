// Brush styles in the profile: one record per style ("W,H", "W,B", "T,B"), or one per pattern
// line ("T,H") with consecutive records of one name making one style.
#include "tables/brush_internal.h"
#include "tables/brush_profile.h"

#include "tables/style_profile.h"
#include "tables/style_text.h"
#include "tables/table_store_access.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/automation.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/foundation.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// Section name passed to PresetStyleIds by dbBrushStyleGetPreset.
constexpr const char* kPresetSection = "BrushStyle_Table";
// Traced by ReadLine for each "T,H" record it rejects; the record is then dropped.
constexpr const char* kBadLineMessage =
    "The invalid brush style format is found while profile brush table loading.\nThe format string will be "
    "ignored. Please, use ZR Explorer to correct table!";

// Case-insensitive name equality; the loader uses it to join consecutive "T,H" records of one
// style.
bool Same(std::u16string_view a, std::u16string_view b) { return platform::CompareNoCase(a, b) == 0; }

// The kind bits of the flags, which decide what `data` holds: a hatch value, a bitmap block
// pointer or the head of a pattern-line list.
WORD Kind(const BrushStyleStruct& r) { return WORD(r.flags & DB_BRUSH_KIND_MASK); }

// Two uppercase digits per byte, high nibble first, so byte 0x3C becomes "3C"; n of 0 gives an
// empty string.
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Accepts upper- and lowercase digits; -1 for anything else makes ReadHex fail.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The records of one style, in list order.
bool StyleRecords(const BrushStyleStruct& r, const std::u16string& name, DWORD id, std::vector<StoreRecord>* out) {
  // Every record of one style shares the ID, the name and the VT_BSTR type; only the value (and
  // the type of a "W,B" record) is set per record.
  StoreRecord rec;
  rec.id = id;
  rec.type = VT_BSTR;
  rec.name = name;
  switch (Kind(r)) {
    case DB_BRUSH_LINES:
      // One record per line, in list order, so the loader's appending of consecutive same-name
      // records rebuilds the list in the same order; the angle is written in degrees and ReadLine
      // turns it back into radians.
      for (auto* p = reinterpret_cast<const BrushPatternStruct*>(r.data); p; p = p->next) {
        std::string v = "T,H," + StyleNumberText(ExactDegrees(p->angle)) + "," + StyleNumberText(p->originX) + "," +
                        StyleNumberText(p->originY) + "," + StyleNumberText(p->offsetX) + "," +
                        StyleNumberText(p->offsetY) + "," + std::to_string(int(p->count));
        // At most DB_BRUSH_MAX_DASHES dash fields are written after the count field.
        for (int i = 0; i < p->count && i < DB_BRUSH_MAX_DASHES; ++i) v += "," + StyleNumberText(p->dashes[i]);
        rec.value = v;
        out->push_back(rec);
      }
      return true;
    case DB_BRUSH_HATCH: {
      // The hatch value is saved as its position in kHatchValues: the value at position 2 is
      // written as "W,H,2".
      const DB_UINT_PTR* at = std::find(std::begin(kHatchValues), std::end(kHatchValues), r.data);
      if (at == std::end(kHatchValues)) {
        DB_TRACE("brush save: '%s' holds hatch value %llu, which has no profile index; not written",
                 platform::Utf16ToUtf8(name).c_str(), static_cast<unsigned long long>(r.data));
        // False makes the save callback in BrushStyleSaveToINI return false for this style.
        return false;
      }
      rec.value = "W,H," + std::to_string(at - std::begin(kHatchValues));
      out->push_back(rec);
      return true;
    }
    default: {
      // Every kind other than lines and hatch lands here; DB_BRUSH_BITMAP_T is written as "T,B",
      // the rest as "W,B", and null data gives an empty hex field.
      bool second = Kind(r) == DB_BRUSH_BITMAP_T;
      rec.value = std::string(second ? "T,B," : "W,B,") +
                  (r.data ? Hex(reinterpret_cast<const uint8_t*>(r.data), r.size) : std::string());
      // Only "W,B" records are typed as a byte array; "T,B" records stay VT_BSTR.
      if (!second) rec.type = VT_ARRAY | VT_UI1;
      out->push_back(rec);
      return true;
    }
  }
}

// Empty names, names starting with '$' or '\x02', and the reserved names are not saved.
bool SkippedOnSave(const std::u16string& name) {
  return name.empty() || name[0] == u'$' || name[0] == u'\x02' || IsReservedBrushName(name);
}

// Splits at every comma.
std::vector<std::string_view> Fields(std::string_view v) {
  // Empty fields are kept: "a,,b" gives "a", "" and "b", and "" gives one empty field; the views
  // point into `v`, which must outlive them.
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t comma = v.find(',', start);
    out.push_back(v.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// One "T,H" line; null (traced) when a field is missing or malformed.
BrushPatternStruct* ReadLine(std::string_view rest, const std::u16string& name) {
  // Field order: angle, originX, originY, offsetX, offsetY, count, then the dashes;
  // "45,0,0,0,1,2,0.5,-0.5" has 8 fields and a count of 2.
  std::vector<std::string_view> f = Fields(rest);
  double v[5];
  long long count = 0;
  bool ok = f.size() >= 6 && StyleParseInt(f[5], &count) && count >= 0;
  for (int i = 0; ok && i < 5; ++i) ok = StyleParseNumber(f[size_t(i)], &v[i]);
  // The count tells how many dash fields follow; fewer is a damaged record.
  ok = ok && f.size() - 6 >= size_t(count);
  double dashes[DB_BRUSH_MAX_DASHES] = {};
  // Dash fields past DB_BRUSH_MAX_DASHES must be present for the count check but are not parsed.
  int n = count > DB_BRUSH_MAX_DASHES ? DB_BRUSH_MAX_DASHES : int(count);
  for (int i = 0; ok && i < n; ++i) ok = StyleParseNumber(f[size_t(6 + i)], &dashes[i]);
  if (!ok) {
    DB_TRACE("brush load '%s': %s", platform::Utf16ToUtf8(name).c_str(), kBadLineMessage);
    return nullptr;
  }
  // BrushPatternNew rearranges the dashes (leading gap, dots) and returns null for a non-finite
  // value, which the caller treats like a bad line.
  return BrushPatternNew(v[0] * kDegToRad, v[1], v[2], v[3], v[4], n, dashes);
}

// Fails on an odd length or a non-hex digit, leaving `out` partly written; the caller then
// discards it. Empty text succeeds with no bytes.
bool ReadHex(std::string_view hex, std::vector<uint8_t>* out) {
  if (hex.size() % 2) return false;
  out->resize(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*out)[i / 2] = uint8_t(hi << 4 | lo);
  }
  return true;
}

// Carries state from one record of a section to the next, so it must be fed the records in section
// order: a "T,H" record named like the previous record extends the style made from it instead of
// making a new one.
class Loader {
 public:
  explicit Loader(HTABLE table) : table_(table), t_(TableOf(table)) {}

  void Take(const StoreRecord& rec) {
    const std::u16string& name = rec.name;
    // Computed before any check, and prev_name_ is updated for every record, so a record that
    // follows a skipped record of the same name still counts as following it and is dropped with
    // it.
    bool follows = !prev_name_.empty() && Same(name, prev_name_);
    prev_name_ = name;
    if (name.empty() || IsReservedBrushName(name)) {
      DB_TRACE("brush load: record '%s' is not loaded", platform::Utf16ToUtf8(name).c_str());
      prev_id_ = 0;
      return;
    }
    std::string_view v = rec.value;
    // A value needs at least two commas; "W,H" with nothing after the kind letters is malformed.
    size_t c1 = v.find(','), c2 = c1 == std::string_view::npos ? c1 : v.find(',', c1 + 1);
    if (c2 == std::string_view::npos) {
      DB_TRACE("brush load '%s': malformed value skipped", platform::Utf16ToUtf8(name).c_str());
      prev_id_ = 0;
      return;
    }
    // "W,H,3" splits into kind "W", sub "H" and rest "3".
    std::string_view kind = v.substr(0, c1), sub = v.substr(c1 + 1, c2 - c1 - 1), rest = v.substr(c2 + 1);
    if (kind == "T" && sub == "H") {
      Line(name, rest, follows);
    } else {
      // Any record that is not a pattern line ends the chain of lines.
      prev_id_ = 0;
      if (sub == "H" && kind == "W") Hatch(name, rest);
      else if (sub == "B" && (kind == "W" || kind == "T")) Bitmap(name, rest, kind == "T");
      else DB_TRACE("brush load '%s': unknown kind skipped", platform::Utf16ToUtf8(name).c_str());
    }
  }

 private:
  void Line(const std::u16string& name, std::string_view rest, bool follows) {
    BrushPatternStruct* line = ReadLine(rest, name);
    if (follows) {
      // A further line of the previous record's style: only a pattern-line style takes it.
      BrushStyleStruct* r = BrushRecord(t_, prev_id_);
      if (!r || Kind(*r) != DB_BRUSH_LINES || !line) {
        if (line) DB_TRACE("brush load '%s': a line for a style that takes none; skipped", platform::Utf16ToUtf8(name).c_str());
        DBAPIDisposeEx(line);
        prev_id_ = 0;
        return;
      }
      AppendPattern(r, line);
      return;
    }
    // First line of a style: BrushStyleNew overwrites a style that already has this name (its data
    // disposed, kind set to lines), so a reload replaces it rather than adding a second one.
    prev_id_ = 0;
    // A bad first line leaves prev_id_ at 0, so the same-name lines after it are dropped as well.
    if (!line) return;
    DWORD id = BrushStyleNew(table_, name.c_str(), DB_BRUSH_LINES);
    BrushStyleStruct* r = BrushRecord(t_, id);
    // No record means no owner for the line, so it is freed here.
    if (!r) {
      DBAPIDisposeEx(line);
      return;
    }
    AppendPattern(r, line);
    // Remembered so the next same-name "T,H" record appends to this style.
    prev_id_ = id;
  }

  // The rest must be a single integer from 0 to 6, which selects the value in kHatchValues.
  void Hatch(const std::u16string& name, std::string_view rest) {
    long long index = 0;
    if (!StyleParseInt(rest, &index) || index < 0) {
      DB_TRACE("brush load '%s': hatch index '%.*s' skipped", platform::Utf16ToUtf8(name).c_str(), int(rest.size()),
               rest.data());
      return;
    }
    // Indexes of 7 and up are dropped without a trace.
    if (index >= 7) return;  // indexes past the table are ignored
    DWORD id = BrushStyleNew(table_, name.c_str(), DB_BRUSH_HATCH);
    if (BrushStyleStruct* r = BrushRecord(t_, id)) r->data = kHatchValues[index];
  }

  // The rest must be hex digits only; a comma means extra fields and the record is skipped. Empty
  // text makes a style with null data and size 0.
  void Bitmap(const std::u16string& name, std::string_view hex, bool second) {
    std::vector<uint8_t> bytes;
    if (hex.find(',') != std::string_view::npos || !ReadHex(hex, &bytes)) {
      DB_TRACE("brush load '%s': bitmap text skipped", platform::Utf16ToUtf8(name).c_str());
      return;
    }
    void* block = nullptr;
    if (!bytes.empty()) {
      block = DBAPINewEx(bytes.size());
      // A failed allocation throws std::bad_alloc, ending the load of the section.
      if (!block) throw std::bad_alloc();
      std::memcpy(block, bytes.data(), bytes.size());
    }
    DWORD id = BrushStyleNew(table_, name.c_str(), second ? DB_BRUSH_BITMAP_T : DB_BRUSH_BITMAP);
    BrushStyleStruct* r = BrushRecord(t_, id);
    if (!r) {
      DBAPIDisposeEx(block);
      return;
    }
    // The record takes ownership of the block.
    r->data = reinterpret_cast<DB_UINT_PTR>(block);
    r->size = DWORD(bytes.size());
  }

  // Handle given to BrushStyleNew; t_ is the same table, used to reach the records.
  HTABLE table_;
  CTableBase* t_;
  // Name of the last record seen, whether it was loaded or not.
  std::u16string prev_name_;
  // The pattern-line style that a following same-name "T,H" record extends; 0 when there is none.
  DWORD prev_id_ = 0;
};

}  // namespace

// A null table, profile or section returns -1 with `missing` left false.
LONG LoadBrushSection(HTABLE table, HPROFILE profile, const char* section, bool* missing) {
  *missing = false;
  if (!TableOf(table) || !profile || !section) return -1;
  std::vector<StoreRecord> records;
  // The whole section is read before any record is applied.
  SectionRead got = ReadSectionRecords(profile, section, &records);
  if (got != SectionRead::Ok) {
    *missing = got == SectionRead::Missing;
    return -1;
  }
  Loader loader(table);
  // One notify record around the whole load: subscribers get its changes together.
  NotifyRecordScope scope(table);
  for (const StoreRecord& r : records) loader.Take(r);
  // Counts every record read, the skipped ones included.
  return LONG(records.size());
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

// An ID of 0 passes no ID list to SaveStyleSection; any other ID passes a list holding only that
// ID.
DRAWBASE_API LONG BrushStyleSaveToINI(HTABLE table, HPROFILE profile, const char* section, DWORD id,
                                      DWORD sectionFlags, int merge) {
  CTableBase* t = TableOf(table);
  if (!t || !profile || !section) {
    DB_TRACE("brush save: no table, profile or section");
    return -1;
  }
  return Guarded<LONG>(-1, [&]() -> LONG {
    std::vector<DWORD> one{id};
    return SaveStyleSection(t, profile, section, sectionFlags, id ? &one : nullptr, merge != 0,
                            [&](DWORD s, const std::u16string& name, std::vector<StoreRecord>* out) {
                              const BrushStyleStruct* r = BrushRecord(t, s);
                              return r && !SkippedOnSave(name) && StyleRecords(*r, name, s, out);
                            });
  });
}

// `missing` is dropped, so a missing section and an unreadable profile both give -1.
DRAWBASE_API LONG BrushStyleTableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section) {
  bool missing = false;
  return Guarded<LONG>(-1, [&] { return LoadBrushSection(table, profile, section, &missing); });
}

// Null when the drawing has no brush table; names resolve through FindBrush, so "None" maps to ID
// 0.
DRAWBASE_API DWORD* dbBrushStyleGetPreset(HDRAWING drawing) {
  HTABLE table = BrushStyleGetHandle(drawing);
  if (!table) return nullptr;
  return Guarded<DWORD*>(nullptr, [&] {
    return PresetStyleIds(drawing, kPresetSection, [&](std::u16string_view name) { return FindBrush(table, name); });
  });
}

}  // extern "C"
