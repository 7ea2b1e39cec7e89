// Layers in the profile: one record per layer, named by the layer, valued
// "flags,colour,line style name,order,width".
#include "tables/layer_table.h"

#include "tables/style_host.h"
#include "tables/style_profile.h"
#include "tables/style_text.h"
#include "tables/table_store_access.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/automation.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/linestyle.h>
#include <drawbase/units.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// Names that are empty or begin with '$' or with the character 0x02 are not written to the
// profile.
bool SkippedOnSave(const std::u16string& name) { return name.empty() || name[0] == u'$' || name[0] == u'\x02'; }

// Four decimals, with '.' passed to DoubleToString as the decimal point.
std::string WidthText(double width) {
  char buf[DB_NUMBER_TEXT_MAX] = {};
  DoubleToString('.', width, 4, buf, nullptr, 0, 0);
  return buf;
}

// Joins flags and order as decimal integers, the colour as a signed long, the line style's name in
// UTF-8 and the width from WidthText. The name is empty when the drawing has no line-style table
// or the ID has no name.
std::string RecordText(HDRAWING drawing, const LayerStruct& r) {
  std::u16string style;
  if (HTABLE styles = LineStyleGetHandle(drawing)) {
    // The first call, with a null buffer, asks for the length. The second call writes the name,
    // with n + 1 counting the terminator that the string's storage already holds.
    LONG n = LineStyleGetName(styles, LONG(r.type), nullptr, 0);
    style.resize(size_t(n));
    if (n > 0) LineStyleGetName(styles, LONG(r.type), style.data(), n + 1);
  }
  return std::to_string(int(r.flags)) + "," + std::to_string(long(r.color)) + "," + platform::Utf16ToUtf8(style) +
         "," + std::to_string(int(r.order)) + "," + WidthText(r.width);
}

// Splits at every comma, with no quoting. Empty fields are kept: "1,,2" gives three fields and ""
// gives one empty field.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Drops leading and trailing bytes at or below a space, which covers tabs and other control
// characters.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Parses one record into `r` and the line style name. False (nothing to apply) when the flags
// or the colour is missing or not a whole number. With five fields or more the name is what
// lies between colour and order, so names with commas come back whole.
bool ParseRecord(std::string_view text, LayerStruct* r, std::string* style) {
  std::vector<std::string_view> f = Fields(text);
  long long flags = 0, color = 0;
  // The colour may be anything from INT32_MIN to UINT32_MAX, so signed and unsigned text both
  // load. "-1" and "4294967295" store the same all-bits-set LONG.
  if (f.size() < 2 || !StyleParseInt(Trim(f[0]), &flags) || !StyleParseInt(Trim(f[1]), &color) || flags < 0 ||
      flags > 0xFFFF || color < INT32_MIN || color > UINT32_MAX)
    return false;
  // The source fields of an external layer are not saved: the flag never comes from the text.
  r->flags = WORD(flags & ~DB_LAYER_EXTERNAL);
  r->color = LONG(uint32_t(color));
  std::string_view order, width;
  // Order and width are always the last two fields. With "1,7,Dash,Dot,3,0.25" the order is "3",
  // the width "0.25" and the style "Dash,Dot", taken from the start of f[2] to the end of f[3].
  if (f.size() >= 5) {
    order = f[f.size() - 2];
    width = f[f.size() - 1];
    style->assign(f[2].data(), size_t(f[f.size() - 3].data() + f[f.size() - 3].size() - f[2].data()));
  } else {
    // With three or four fields there is no width, so it stays empty and loads as 0.0.
    if (f.size() >= 3) style->assign(f[2]);
    if (f.size() >= 4) order = f[3];
  }
  std::string o(Trim(order));
  // strtol gives 0 for empty or non-numeric text, and the result is cut to a WORD.
  r->order = WORD(std::strtol(o.c_str(), nullptr, 10));
  std::string w(Trim(width));
  r->width = w.empty() ? 0.0 : StringToDouble('.', w.c_str(), nullptr);
  // The text has no field for a blueprint style, so every loaded record has -1 there.
  r->blueprintStyle = -1;
  return true;
}

}  // namespace

// Returns -1, with *missing set when the section is absent and cleared for other read failures.
// Otherwise it returns the number of records read, skipped ones included.
LONG LoadLayerSection(HTABLE table, HPROFILE profile, const char* section, bool* missing) {
  *missing = false;
  CLyrTable* t = LayerTableOf(table);
  if (!t || !profile || !section) return -1;
  std::vector<StoreRecord> records;
  SectionRead got = ReadSectionRecords(profile, section, &records);
  if (got != SectionRead::Ok) {
    *missing = got == SectionRead::Missing;
    return -1;
  }
  HDRAWING drawing = TableDrawing(table);
  HTABLE styles = LineStyleGetHandle(drawing);
  // One notify record scope covers every layer defined from this section.
  NotifyRecordScope scope(table);
  for (const StoreRecord& rec : records) {
    LayerStruct r{};
    std::string style;
    if (rec.name.empty() || !ParseRecord(rec.value, &r, &style)) {
      DB_TRACE("layer record '%s' skipped: flags or colour missing or not a whole number",
               platform::Utf16ToUtf8(rec.name).c_str());
      continue;
    }
    // An empty line-style name, or one the drawing doesn't have, gives type 1.
    LONG type = style.empty() ? 0 : LineStyleGetID(styles, platform::Utf8ToUtf16(style).c_str());
    r.type = type > 0 ? DWORD(type) : 1u;
    DefineLayer(drawing, rec.name, r);
  }
  return LONG(records.size());
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

// SaveStyleSection calls the lambda once per entry. The lambda returns false, adding nothing, for
// entries without a layer record or with a skipped name.
DRAWBASE_API LONG LayerTableSaveSectionToINI(HTABLE table, HPROFILE profile, const char* section, DWORD sectionFlags,
                                             int merge) {
  CLyrTable* t = LayerTableOf(table);
  if (!t || !profile || !section) {
    DB_TRACE("layer save: no layer table, profile or section");
    return -1;
  }
  HDRAWING drawing = TableDrawing(table);
  return Guarded<LONG>(-1, [&] {
    return SaveStyleSection(t, profile, section, sectionFlags, nullptr, merge != 0,
                            [&](DWORD id, const std::u16string& name, std::vector<StoreRecord>* out) {
                              const LayerStruct* r = t->Record(id);
                              if (!r || SkippedOnSave(name)) return false;
                              out->push_back({id, VT_BSTR, name, RecordText(drawing, *r)});
                              return true;
                            });
  });
}

// Whether the section was missing is dropped; the caller only sees -1.
DRAWBASE_API LONG LayerTableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section) {
  bool missing = false;
  return Guarded<LONG>(-1, [&] { return LoadLayerSection(table, profile, section, &missing); });
}

}  // extern "C"
