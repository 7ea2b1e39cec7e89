// Line styles in the profile: one record per style, its value the item count followed by a
// piece per item (a number, or a shape in angle brackets with key="value" pairs).
#include "tables/linestyle_internal.h"
#include "tables/linestyle_profile.h"

#include "tables/shape_table.h"
#include "tables/style_host.h"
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
#include <cmath>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

constexpr const char* kPresetSection = "LineStyle_Table";

// ---- writing ----------------------------------------------------------------------------------

// A quoted text; a '"' inside is doubled (readers without the escape drop the quotes and keep
// the rest of the value intact).
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void Option(std::string* out, const char* key, double value, double fallback) {
  if (value == fallback) return;
  *out += std::string(", ") + key + "=" + StyleNumberText(value);
}

// The piece of one item.
std::string ItemText(HTABLE shapes, const LineStyleStruct& r, int i) {
  const ShapeStruct& s = r.shapes[i];
  std::string plain = ", " + StyleNumberText(r.items[i]);
  if (s.kind == DB_SHAPE_NONE) return plain;
  std::string name = ShapeNameOf(shapes, s.shapeId);
  if (name.empty()) {
    DB_TRACE("line style save: shape %u is not in the shape table; item written without it", s.shapeId);
    return plain;
  }
  std::string out;
  if (s.kind == DB_SHAPE_FONT && name[0] != '$' && name.find(':') != std::string::npos) {
    // "<shape name>:<font>": font names hold no ':', shape names may.
    size_t colon = name.rfind(':');
    std::string shape = name.substr(0, colon);
    out = ", <f=" + Quoted(name.substr(colon + 1));
    if (platform::CompareNoCase(shape, kDefaultShapeName) != 0) out += ", n=" + Quoted(shape);
  } else if (s.kind == DB_SHAPE_TEXT && name.find(':') != std::string::npos) {
    // "<font>:<text>": the text may hold ':'.
    size_t colon = name.find(':');
    out = ", <f=" + Quoted(name.substr(0, colon)) + ", t=" + Quoted(name.substr(colon + 1));
  } else {
    // A shape not of a font is found again by its whole name.
    out = ", <n=" + Quoted(name);
  }
  Option(&out, "l", -r.items[i], 0.0);
  Option(&out, "s", s.scale, 1.0);
  Option(&out, "a", ExactDegrees(s.angle), 0.0);
  Option(&out, "x", s.x, 0.0);
  Option(&out, "y", s.y, 0.0);
  return out + ">";
}

// ---- reading ----------------------------------------------------------------------------------

struct Token {
  std::string_view text;
  bool open = false;   // began with an unquoted '<'
  bool close = false;  // ended with an unquoted '>'
};

// Splits a value at unquoted commas. Quoted text is taken as it stands ("" inside quotes is one
// quote); outside quotes, blanks and control characters are dropped. A quote left open ends at
// the end of the value. The token texts live in the tokeniser's buffer until the next value.
class Tokeniser {
 public:
  const std::vector<Token>& Split(std::string_view v) {
    text_.clear();
    text_.reserve(v.size());
    spans_.clear();
    tokens_.clear();
    Span cur;
    bool quoted = false, any_quote = false;
    size_t unquoted_gt = std::string::npos;  // token length after the last unquoted '>'
    auto finish = [&] {
      size_t len = text_.size() - cur.start;
      if (unquoted_gt == len && len > 0) {
        cur.close = true;
        text_.pop_back();
      }
      spans_.push_back(cur);
      cur = Span{text_.size()};
      any_quote = false;
      unquoted_gt = std::string::npos;
    };
    for (size_t i = 0; i < v.size(); ++i) {
      char c = v[i];
      if (quoted) {
        if (c != '"') {
          text_ += c;
        } else if (i + 1 < v.size() && v[i + 1] == '"') {
          text_ += '"';
          ++i;
        } else {
          quoted = false;
        }
        continue;
      }
      if (c == '"') {
        quoted = any_quote = true;
      } else if (c == ',') {
        finish();
      } else if (static_cast<unsigned char>(c) <= ' ') {
        // dropped
      } else if (c == '<' && text_.size() == cur.start && !any_quote && !cur.open) {
        cur.open = true;
      } else {
        text_ += c;
        if (c == '>') unquoted_gt = text_.size() - cur.start;
      }
    }
    finish();
    // The buffer no longer grows: views into it stay valid.
    for (size_t k = 0; k < spans_.size(); ++k) {
      size_t end = k + 1 < spans_.size() ? spans_[k + 1].start : text_.size();
      tokens_.push_back({std::string_view(text_).substr(spans_[k].start, end - spans_[k].start), spans_[k].open,
                         spans_[k].close});
    }
    return tokens_;
  }

 private:
  struct Span {
    size_t start = 0;
    bool open = false, close = false;
  };
  std::string text_;
  std::vector<Span> spans_;
  std::vector<Token> tokens_;
};

struct ShapeFields {
  std::string font, name, text;
  long long number = 0;
  bool has_number = false;
  double length = 0, scale = 1, angle = 0, x = 0, y = 0;
};

// Reads one key=value pair into the fields; false when the value is malformed.
bool TakePair(std::string_view pair, ShapeFields* s) {
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return pair.empty();
  std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
  auto number = [&](double* out) { return StyleParseNumber(value, out); };
  if (key == "f") s->font = value;
  else if (key == "n") s->name = value;
  else if (key == "t") s->text = value;
  else if (key == "#") return (s->has_number = StyleParseInt(value, &s->number) && s->number > 0 && s->number <= 0xFFFF);
  else if (key == "l") return number(&s->length);
  else if (key == "a") return number(&s->angle);
  else if (key == "s") return number(&s->scale);
  else if (key == "x") return number(&s->x);
  else if (key == "y") return number(&s->y);
  else DB_TRACE("line style load: unknown key '%.*s' ignored", int(key.size()), key.data());
  return true;
}

// The shape the fields name, made in the shape table when needed; the kind through `kind`.
DWORD MakeShape(HTABLE shapes, const ShapeFields& s, WORD* kind) {
  if (!s.font.empty() && !s.text.empty()) {
    *kind = DB_SHAPE_TEXT;
    return ShapeNewText(shapes, s.font.c_str(), s.text.c_str());
  }
  *kind = DB_SHAPE_FONT;
  if (!s.font.empty())
    return ShapeNewFromSHX(shapes, s.font.c_str(), s.name.empty() ? nullptr : s.name.c_str(),
                           s.has_number ? LONG(s.number) : 0);
  if (s.name.empty() || !shapes) return 0;
  if (DWORD id = ShapeGetID(shapes, s.name.c_str())) return id;
  return RemakeSimpleShape(shapes, s.name);
}

// Creates or overwrites the style of one record.
bool LoadRecord(HTABLE table, HTABLE shapes, const StoreRecord& rec, Tokeniser* tokeniser) {
  if (rec.name.empty()) return false;
  const std::vector<Token>& tokens = tokeniser->Split(rec.value);
  double items[DB_LS_MAX_ITEMS] = {};
  ShapeStruct forms[DB_LS_MAX_ITEMS] = {};
  int n = 0;
  // tokens[0] is the item count; the items themselves are what the value holds, at most 32.
  for (size_t i = 1; i < tokens.size() && n < DB_LS_MAX_ITEMS;) {
    const Token& tok = tokens[i];
    if (!tok.open) {
      double v = 0;
      if (StyleParseNumber(tok.text, &v)) {
        items[n] = v;
        forms[n] = ShapeStruct{};
        ++n;
      } else if (!tok.text.empty()) {
        DB_TRACE("line style '%s': item '%.*s' skipped", platform::Utf16ToUtf8(rec.name).c_str(), int(tok.text.size()),
                 tok.text.data());
      }
      ++i;
      continue;
    }
    ShapeFields fields;
    bool ok = true, closed = false;
    for (; i < tokens.size(); ++i) {
      ok = TakePair(tokens[i].text, &fields) && ok;
      if (tokens[i].close) {
        closed = true;
        ++i;
        break;
      }
    }
    WORD kind = DB_SHAPE_NONE;
    DWORD shape = ok && closed ? MakeShape(shapes, fields, &kind) : 0;
    if (!shape) {
      DB_TRACE("line style '%s': a shape item was dropped", platform::Utf16ToUtf8(rec.name).c_str());
      continue;
    }
    items[n] = -fields.length;
    ShapeStructNew(&forms[n], kind, shape, fields.angle * kDegToRad, fields.scale, fields.x, fields.y, 0);
    ++n;
  }
  return DefineStyle(table, rec.name, 0, 1, n, items, forms) != 0;
}

bool SkippedOnSave(const std::u16string& name, bool single) {
  if (name.empty()) return true;
  if (name[0] == u'\x02') return true;
  return !single && name[0] == u'$';
}

}  // namespace

LONG LoadLineStyleSection(HTABLE table, HPROFILE profile, const char* section, bool* missing) {
  *missing = false;
  if (!TableOf(table) || !profile || !section) return -1;
  std::vector<StoreRecord> records;
  SectionRead got = ReadSectionRecords(profile, section, &records);
  if (got != SectionRead::Ok) {
    *missing = got == SectionRead::Missing;
    return -1;
  }
  HTABLE shapes = ShapeGetHandle(TableDrawing(table));
  Tokeniser tokeniser;
  // One notify record around the whole load: subscribers get its changes together.
  NotifyRecordScope scope(table);
  for (const StoreRecord& r : records) LoadRecord(table, shapes, r, &tokeniser);
  return LONG(records.size());
}

std::string LineStyleText(HTABLE shapes, const LineStyleStruct& r) {
  std::string out = std::to_string(int(r.count));
  for (int i = 0; i < r.count && i < DB_LS_MAX_ITEMS; ++i) out += ItemText(shapes, r, i);
  return out;
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

DRAWBASE_API LONG LineStyleSaveToINI(HTABLE table, HPROFILE profile, const char* section, HTABLE shapes, LONG id,
                                     DWORD sectionFlags, int merge) {
  CTableBase* t = TableOf(table);
  if (!t || !profile || !section) {
    DB_TRACE("line style save: no table, profile or section");
    return -1;
  }
  if (!shapes) shapes = ShapeGetHandle(TableDrawing(table));
  return Guarded<LONG>(-1, [&]() -> LONG {
    bool single = id != 0;
    std::vector<DWORD> one{StyleRecord(t, id) ? DWORD(id) : 1u};
    return SaveStyleSection(t, profile, section, sectionFlags, single ? &one : nullptr, merge != 0,
                            [&](DWORD s, const std::u16string& name, std::vector<StoreRecord>* out) {
                              const LineStyleStruct* r = StyleRecord(t, LONG(s));
                              if (!r || SkippedOnSave(name, single)) return false;
                              out->push_back({s, VT_BSTR, name, LineStyleText(shapes, *r)});
                              return true;
                            });
  });
}

DRAWBASE_API LONG LineStyleTableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section) {
  bool missing = false;
  return Guarded<LONG>(-1, [&] { return LoadLineStyleSection(table, profile, section, &missing); });
}

DRAWBASE_API LONG* dbLineStyleGetPreset(HDRAWING drawing) {
  HTABLE table = LineStyleGetHandle(drawing);
  if (!table) return nullptr;
  static_assert(sizeof(LONG) == sizeof(uint32_t), "preset IDs are 32-bit");
  return Guarded<LONG*>(nullptr, [&] {
    return reinterpret_cast<LONG*>(PresetStyleIds(
        drawing, kPresetSection, [&](std::u16string_view name) { return uint32_t(FindStyle(table, name)); }));
  });
}

}  // extern "C"
