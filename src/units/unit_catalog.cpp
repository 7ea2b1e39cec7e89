/*
 * Holds the built-in unit list and the scanner that reads unit tokens from text. DefaultSource
 * parses each default data text once, when it is first built, into a list that is searched in
 * order without regard to case. It also records which punctuation characters begin some name, so
 * that UnitTokenEnd can accept tokens such as '"' or '\''. ScanUnit cuts a token with UnitTokenEnd
 * and looks it up in CurrentUnitSource. DefaultUnitSource returns a function-local static, built
 * on its first call.
 */
#include "units/unit_catalog.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/text.h"
#include "units/number_text.h"

namespace drawbase::units {

namespace {

// The units a fresh install knows. Symbols first, then names in both spellings; the foot and
// inch marks carry the exact values the feet-inch parsers look for.
constexpr UnitDefault kDefaults[] = {
    {"mm", "1"},
    {"millimetre", "1"},
    {"millimeter", "1"},
    {"cm", "10"},
    {"centimetre", "10"},
    {"centimeter", "10"},
    {"dm", "100"},
    {"m", "1000"},
    {"metre", "1000"},
    {"meter", "1000"},
    {"km", "1000000"},
    {"kilometre", "1000000"},
    {"kilometer", "1000000"},
    {"\"", "25.4,4"},
    {"in", "25.4,4"},
    {"inch", "25.4,4"},
    {"inches", "25.4,4"},
    {"'", "304.8,4"},
    {"ft", "304.8,4"},
    {"foot", "304.8,4"},
    {"feet", "304.8,4"},
    {"yd", "914.4"},
    {"yard", "914.4"},
    {"yards", "914.4"},
    {"mi", "1609344"},
    {"mile", "1609344"},
    {"miles", "1609344"},
};

// Printable ASCII that is neither a letter, a digit nor a space.
bool IsPunct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // When the lengths differ, only a non-ASCII name can still match, so both names are checked for
  // non-ASCII bytes and only then passed to CompareNoCase.
  if (a.size() != b.size()) {
    // Non-ASCII names may fold to other lengths.
    bool ascii = true;
    for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    return !ascii && platform::CompareNoCase(a, b) == 0;
  }
  bool ascii = true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // At the first non-ASCII byte the whole comparison goes to CompareNoCase; the ASCII bytes
    // before it have already matched.
    if (x >= 0x80 || y >= 0x80) {
      ascii = false;
      break;
    }
    if (AsciiLower(static_cast<char>(x)) != AsciiLower(static_cast<char>(y))) return false;
  }
  return ascii || platform::CompareNoCase(a, b) == 0;
}

class DefaultSource final : public UnitSource {
 public:
  DefaultSource() {
    for (const UnitDefault& d : kDefaults) {
      UnitInfo info;
      ParseUnitData(d.data, &info);
      entries_.push_back({d.name, info});
      auto c = static_cast<unsigned char>(d.name[0]);
      // Here '"' and '\'' get marked, so those marks can start a token.
      if (IsPunct(c)) punct_[c] = true;
    }
  }
  bool Lookup(std::string_view name, UnitInfo* info) const override {
    // The first entry in kDefaults order that matches wins.
    for (const auto& e : entries_) {
      if (EqualNoCase(e.name, name)) {
        *info = e.info;
        return true;
      }
    }
    return false;
  }
  bool PunctuationStartsName(unsigned char c) const override { return punct_[c]; }

 private:
  struct Entry {
    std::string_view name;
    UnitInfo info;
  };
  std::vector<Entry> entries_;
  bool punct_[256] = {};
};

}  // namespace

std::span<const UnitDefault> DefaultUnits() { return kDefaults; }

// Worked examples: "25.4,4" gives mm 25.4 and system 4, and "914.4" gives system 0. Text with no
// leading number returns false with `info` reset. A missing or out-of-range code is ignored and
// still returns true. from_chars reads '.' whatever the locale.
bool ParseUnitData(std::string_view data, UnitInfo* info) {
  *info = UnitInfo{};
  const char* p = data.data();
  const char* end = data.data() + data.size();
  while (p < end && IsSpace(*p)) ++p;
  double mm = 0;
  auto r = std::from_chars(p, end, mm);
  if (r.ec != std::errc()) return false;
  info->mm = mm;
  const char* q = r.ptr;
  while (q < end && IsSpace(*q)) ++q;
  if (q < end && *q == ',') {
    ++q;
    while (q < end && IsSpace(*q)) ++q;
    unsigned code = 0;
    auto c = std::from_chars(q, end, code);
    if (c.ec == std::errc() && code <= 0xFFFF) info->system = static_cast<uint16_t>(code);
  }
  return true;
}

const UnitSource& DefaultUnitSource() {
  static const DefaultSource source;
  return source;
}

// Returns `p` at the end of the text, at white space, or at punctuation that starts no name.
// Worked examples: in "'-6" the token is "'", because '-' ends it; with `stopAtDigit`, "ft2" gives
// "ft".
const char* UnitTokenEnd(const char* p, bool stopAtDigit) {
  const UnitSource& source = CurrentUnitSource();
  const char* q = p;
  auto c = static_cast<unsigned char>(*q);
  if (c == 0 || IsSpace(*q)) return p;
  if (IsPunct(c)) {
    if (!source.PunctuationStartsName(c)) return p;
    ++q;
  }
  while (*q && !IsSpace(*q) && !IsPunct(static_cast<unsigned char>(*q)) &&
         !(stopAtDigit && IsDigit(*q)))
    ++q;
  return q;
}

const char* ScanUnit(const char* p, bool stopAtDigit, UnitInfo* info) {
  const char* end = UnitTokenEnd(p, stopAtDigit);
  // Unit names are at most 31 bytes; a longer word is no unit.
  if (end == p || end - p > 31) return nullptr;
  if (!CurrentUnitSource().Lookup(std::string_view(p, static_cast<std::size_t>(end - p)), info))
    return nullptr;
  return end;
}

}  // namespace drawbase::units
