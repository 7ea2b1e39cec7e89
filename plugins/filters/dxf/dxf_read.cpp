// Reading: the file is split into group-code/value pairs, checked and parsed into plain records
// first (numbers must read whole and be finite, names must be text, the sections must close and
// the file must end with EOF); only then are graphics made.
#include "dxf_model.h"
#include "../shared/filter_text.h"

#include <drawbase/foundation.h>
#include <drawbase/colour.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace dxf {

using filtertext::Utf16;
using filtertext::ValidUtf8;

namespace {

// Coordinates beyond this are refused as damage: no drawing reaches them, and arithmetic on them
// overflows.
constexpr double kMaxCoordinate = 1e100;

// One group of the file: its numeric code and its value. The value is a view into the text given
// to Reader and is not trimmed, so that text must outlive every Pair, including those held in
// Parser::group_.
struct Pair {
  int code;
  std::string_view value;
};

// Splits the text into lines and takes them two at a time as code and value. It keeps one
// pushed-back pair and remembers the first failure with the number of the line it happened at.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next pair; false at the end of the text (error() tells whether that was damage).
  bool Next(Pair* p) {
    // The code line is trimmed; the value line keeps its spaces and callers trim it where they
    // need to. A code line that is the last line of the text, with no value after it, counts as
    // damage and not as the end.
    std::string_view code, value;
    if (!Line(&code)) return false;
    if (!Line(&value)) return Fail("the file ends inside a group");
    code = Trim(code);
    int c = 0;
    // from_chars accepts no leading '+' and no fraction, and the whole trimmed line must be used.
    // So "10" reads as 10, while "+10", "10.0" and "" are refused. Any number outside -5..1071 is
    // refused as well.
    auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), c);
    if (ec != std::errc() || end != code.data() + code.size() || code.empty() || c < -5 || c > 1071)
      return Fail("\"" + std::string(code.substr(0, 20)) + "\" is not a group code");
    p->code = c;
    p->value = value;
    return true;
  }
  // Puts the last pair back (one level).
  void Unread(const Pair& p) {
    pushed_ = p;
    has_pushed_ = true;
  }
  // Every caller reads through here and not through Next, so a pushed-back pair is never skipped.
  bool NextPair(Pair* p) {
    if (has_pushed_) {
      *p = pushed_;
      has_pushed_ = false;
      return true;
    }
    return Next(p);
  }
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why + " (line " + std::to_string(line_) + ")";
    return false;
  }
  const std::string& error() const { return error_; }
  std::size_t line() const { return line_; }

 private:
  // Lines end at LF, and one trailing CR is dropped, so CR LF files read the same. When the text
  // ends with LF, pos_ reaches the size and the next call gives false, so no empty last line is
  // made.
  bool Line(std::string_view* l) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    *l = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_;
    if (!l->empty() && l->back() == '\r') l->remove_suffix(1);
    return true;
  }
  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  bool has_pushed_ = false;
  Pair pushed_{};
  std::string error_;
};

// Trims only spaces and tabs, the same as Reader's own Trim, for values the parser compares or
// converts.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The '+' is dropped because from_chars refuses it. The whole text must convert, and NaN,
// infinities and magnitudes above kMaxCoordinate are refused. For example " +1.5e3 " gives 1500,
// while "1e200", "nan" and "+" give false.
bool ToDouble(std::string_view v, double* out) {
  v = Trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *out);
  return ec == std::errc() && end == v.data() + v.size() && !v.empty() && std::isfinite(*out) &&
         std::fabs(*out) <= kMaxCoordinate;
}

bool ToInt(std::string_view v, int64_t* out) {
  v = Trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *out);
  return ec == std::errc() && end == v.data() + v.size() && !v.empty();
}

// Text of a file before the UTF-8 versions is in the file's code page: its bytes above 0x7F are
// taken as Latin-1 so that every name becomes valid text.
std::string FromLatin1(std::string_view s) {
  // Each byte of 0x80 or above becomes a two-byte UTF-8 sequence. For example 0xE9 becomes 0xC3
  // 0xA9 (0xC0 | 3, 0x80 | 0x29). The output is therefore valid UTF-8 whatever the input is.
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Changes ASCII letters only. It gives the case-ignoring keys for section, table, block, layer and
// line-type names.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

// Walks the pairs section by section and fills *file_. group_ holds the pairs of the current
// object, and each Group call replaces them, so an object's groups must be used before the next
// Group. The two maps key layers and line types by their upper-cased names.
class Parser {
 public:
  // Indexes the layers already in the file, which Parse seeds with layer "0". Entities on "0"
  // therefore share index 0 and do not add a second layer.
  Parser(std::string_view text, File* file) : in_(text), file_(file) {
    for (std::size_t i = 0; i < file->layers.size(); ++i) layer_index_[Upper(file->layers[i].name)] = uint32_t(i);
  }

  Result Run() {
    if (!Body()) return Damaged();
    return Result{};
  }

 private:
  // Falls back to a generic reason when nothing was recorded through Fail.
  Result Damaged() {
    std::string why = in_.error().empty() ? "the file is cut short" : in_.error();
    return Result{kDamaged, "the DXF file is damaged: " + why};
  }

  // At the top level only 999 comments, 0 SECTION and 0 EOF may appear. Each handler consumes its
  // section up to and including ENDSEC. Sections other than the four named are skipped whole.
  // Anything after EOF is never read.
  bool Body() {
    Pair p;
    bool ended = false;
    while (in_.NextPair(&p)) {
      if (p.code == 999) continue;
      if (p.code != 0) return in_.Fail("a group outside any section");
      std::string_view v = Trim(p.value);
      if (v == "EOF") {
        ended = true;
        break;
      }
      if (v != "SECTION") return in_.Fail("\"" + std::string(v.substr(0, 32)) + "\" outside any section");
      if (!in_.NextPair(&p) || p.code != 2) return in_.Fail("a section without a name");
      std::string name = Upper(Trim(p.value));
      // Top-level ENTITIES are taken as model space unless an entity's group 67 says otherwise.
      bool ok = name == "HEADER"     ? Header()
                : name == "TABLES"   ? Tables()
                : name == "BLOCKS"   ? Blocks()
                : name == "ENTITIES" ? Entities(false)
                                     : SkipSection();
      if (!ok) return false;
    }
    // NextPair gives false both at the end of the text and on a Reader error; the recorded error
    // tells the two apart.
    if (!in_.error().empty()) return false;
    if (!ended) return in_.Fail("the file ends without EOF");
    return true;
  }

  // Reads pairs up to the next 0 group (left unread) into `group_`.
  bool Group() {
    group_.clear();
    Pair p;
    while (in_.NextPair(&p)) {
      if (p.code == 0) {
        in_.Unread(p);
        return true;
      }
      group_.push_back(p);
    }
    return in_.error().empty() ? in_.Fail("the file ends inside a section") : false;
  }

  bool EndOfSection(const Pair& p) { return p.code == 0 && Trim(p.value) == "ENDSEC"; }

  // Everything before ENDSEC is ignored, including values that do not convert.
  bool SkipSection() {
    Pair p;
    while (in_.NextPair(&p))
      if (EndOfSection(p)) return true;
    return in_.error().empty() ? in_.Fail("a section without ENDSEC") : false;
  }

  // Variables come as a 9 group naming them, followed by their value groups. var keeps the last
  // name so that a value is matched to its variable. Only $INSUNITS (group 70) and $ACADVER (group
  // 1) are used.
  bool Header() {
    Pair p;
    std::string var;
    while (in_.NextPair(&p)) {
      if (EndOfSection(p)) return true;
      if (p.code == 0) return in_.Fail("the header holds an object");
      if (p.code == 9) {
        var = Upper(Trim(p.value));
      } else if (var == "$INSUNITS" && p.code == 70) {
        int64_t u;
        if (!ToInt(p.value, &u)) return in_.Fail("$INSUNITS is not a number");
        // Clamping keeps any 64-bit value inside int32. Codes with no millimetre length later map
        // to 0 and no unit name.
        file_->units = int32_t(std::clamp<int64_t>(u, -1, 1000));
      } else if (var == "$ACADVER" && p.code == 1) {
        std::string_view ver = Trim(p.value);
        // Versions from AC1021 on keep their text in UTF-8.
        utf8_ = ver.size() == 6 && ver.substr(0, 2) == "AC" && ver >= "AC1021";
      }
    }
    return in_.error().empty() ? in_.Fail("the header has no ENDSEC") : false;
  }

  // The raw value is used untrimmed, so spaces around a layer or line-type name stay part of the
  // name.
  bool Name(std::string_view raw, std::string* out) {
    if (!utf8_) {
      *out = FromLatin1(raw);
      return true;
    }
    if (!ValidUtf8(raw)) return in_.Fail("a name is not valid UTF-8");
    *out = std::string(raw);
    return true;
  }

  // The groups of 0 TABLE and 0 ENDTAB are read and dropped, since they are table headers and not
  // entries. Entries of kinds other than LAYER, LTYPE and STYLE, for example VIEW, are read and
  // dropped silently.
  bool Tables() {
    Pair p;
    while (in_.NextPair(&p)) {
      if (EndOfSection(p)) return true;
      if (p.code != 0) continue;
      std::string_view what = Trim(p.value);
      if (what == "TABLE" || what == "ENDTAB") {
        if (!Group()) return false;
        continue;
      }
      if (!Group()) return false;
      if (what == "LAYER") {
        Layer l;
        for (const Pair& g : group_) {
          int64_t n = 0;
          if (g.code == 2 && !Name(g.value, &l.name)) return false;
          if (g.code == 6 && !Name(g.value, &l.line_type)) return false;
          if ((g.code == 62 || g.code == 70) && !ToInt(g.value, &n)) return in_.Fail("a layer's number is not a number");
          // Colour stays in -256..256, and a negative value means the layer is off. Flags keep
          // their low 16 bits.
          if (g.code == 62) l.colour = int32_t(std::clamp<int64_t>(n, -256, 256));
          if (g.code == 70) l.flags = int32_t(n & 0xFFFF);
        }
        if (l.name.empty()) return in_.Fail("a layer without a name");
        LayerIndex(l.name);
        // LayerIndex finds or appends the slot, and the whole record replaces it. A later entry of
        // the same name therefore wins, and a file's layer "0" replaces the default one at index
        // 0.
        file_->layers[LayerIndex(l.name)] = l;
      } else if (what == "LTYPE") {
        LineType t;
        for (const Pair& g : group_) {
          double d = 0;
          if (g.code == 2 && !Name(g.value, &t.name)) return false;
          if (g.code == 3 && !Name(g.value, &t.description)) return false;
          if (g.code == 49) {
            if (!ToDouble(g.value, &d)) return in_.Fail("a line type's dash is not a number");
            // The limit is checked before pushing, so a line type of exactly DB_LS_MAX_ITEMS
            // dashes is accepted.
            if (t.items.size() >= DB_LS_MAX_ITEMS) return in_.Fail("a line type has more than 32 dashes");
            t.items.push_back(d);
          }
        }
        if (t.name.empty()) return in_.Fail("a line type without a name");
        std::string key = Upper(t.name);
        // Unlike layers, the first line type of a name wins. This includes a name-only type made
        // earlier from an entity's group 6.
        if (line_type_index_.count(key)) continue;
        line_type_index_[key] = int32_t(file_->line_types.size());
        file_->line_types.push_back(std::move(t));
      } else if (what == "STYLE") {
        // The standard style every file declares carries nothing of the drawing's own.
        std::string name;
        for (const Pair& g : group_)
          if (g.code == 2) name = Upper(Trim(g.value));
        if (name != "STANDARD") file_->Skip("text style (STYLE)", "text styles are not carried over by this filter yet");
      }
    }
    return in_.error().empty() ? in_.Fail("the tables section has no ENDSEC") : false;
  }

  // Only BLOCK entries are looked at. Each one is read through its entities up to ENDBLK, whose
  // own groups are consumed too. An ENDSEC before ENDBLK counts as damage.
  bool Blocks() {
    Pair p;
    while (in_.NextPair(&p)) {
      if (EndOfSection(p)) return true;
      if (p.code != 0) continue;
      std::string_view what = Trim(p.value);
      if (!Group()) return false;
      if (what != "BLOCK") continue;
      std::string name;
      for (const Pair& g : group_)
        if (g.code == 2) name = Upper(Trim(g.value));
      // The layout blocks of model and paper space hold no definitions; their entities (when a
      // writer puts them here) are the spaces' own.
      bool layout = name.rfind("*MODEL_SPACE", 0) == 0 || name.rfind("*PAPER_SPACE", 0) == 0;
      // Each non-layout block is counted once, however many entities it holds. Its entities,
      // including any VERTEX and SEQEND, are passed over as plain groups.
      if (!layout) file_->Skip("block definition (BLOCK)", "blocks are not held by the database yet");
      // The block's entities up to ENDBLK.
      for (;;) {
        if (!in_.NextPair(&p)) return in_.error().empty() ? in_.Fail("a block without ENDBLK") : false;
        if (p.code == 0 && Trim(p.value) == "ENDBLK") {
          if (!Group()) return false;
          break;
        }
        if (EndOfSection(p)) return in_.Fail("a block without ENDBLK");
        if (p.code != 0) continue;
        if (!Group()) return false;
        // Entities of layout blocks are read as if they stood in ENTITIES, starting in the space
        // of the block. A group 67 in the entity still decides the space.
        if (layout && name.rfind("*PAPER_SPACE", 0) == 0 && !ReadEntity(Trim(p.value), true)) return false;
        if (layout && name.rfind("*MODEL_SPACE", 0) == 0 && !ReadEntity(Trim(p.value), false)) return false;
      }
    }
    return in_.error().empty() ? in_.Fail("the blocks section has no ENDSEC") : false;
  }

  // Every pair here must belong to an entity. Meeting EOF or another SECTION means ENDSEC was
  // missing.
  bool Entities(bool paper) {
    Pair p;
    while (in_.NextPair(&p)) {
      if (EndOfSection(p)) return true;
      if (p.code != 0) return in_.Fail("a group outside any entity");
      std::string_view what = Trim(p.value);
      if (what == "EOF" || what == "SECTION") return in_.Fail("the entities section has no ENDSEC");
      if (!Group()) return false;
      if (!ReadEntity(what, paper)) return false;
    }
    return in_.error().empty() ? in_.Fail("the entities section has no ENDSEC") : false;
  }

  // Names are compared case-ignoring. A new layer keeps the spelling of its first mention and the
  // defaults of Layer: colour 7, flags 0, and no line type.
  uint32_t LayerIndex(const std::string& name) {
    std::string key = Upper(name);
    auto it = layer_index_.find(key);
    if (it != layer_index_.end()) return it->second;
    uint32_t i = uint32_t(file_->layers.size());
    layer_index_.emplace(std::move(key), i);
    Layer l;
    l.name = name;
    file_->layers.push_back(std::move(l));
    return i;
  }

  // The common groups of an entity; false when one is damaged.
  bool Common(Entity* e, bool* paper, bool* tilted) {
    for (const Pair& g : group_) {
      if (g.code == 8) {
        std::string name;
        if (!Name(g.value, &name)) return false;
        e->layer = LayerIndex(name.empty() ? "0" : name);
      } else if (g.code == 6) {
        std::string name;
        if (!Name(g.value, &name)) return false;
        std::string key = Upper(name);
        // BYLAYER and BYBLOCK leave line_type at -1, so the graphic keeps its default pen.
        if (key == "BYLAYER" || key == "BYBLOCK") continue;
        auto it = line_type_index_.find(key);
        if (it == line_type_index_.end()) {
          // A line type the tables do not declare: known by name only (continuous).
          line_type_index_[key] = int32_t(file_->line_types.size());
          file_->line_types.push_back(LineType{name, {}, {}});
          it = line_type_index_.find(key);
        }
        e->line_type = it->second;
      } else if (g.code == 67) {
        int64_t n = 0;
        if (!ToInt(g.value, &n)) return in_.Fail("a space flag is not a number");
        *paper = n == 1;
      } else if (g.code == 210 || g.code == 220 || g.code == 230) {
        double d = 0;
        if (!ToDouble(g.value, &d)) return in_.Fail("an extrusion direction is not a number");
        // Anything but the extrusion (0, 0, 1), within 1e-12 per part, marks the entity tilted.
        // For example, 230 = -1, a mirrored arc, is tilted.
        if ((g.code == 230 && std::fabs(d - 1) > 1e-12) || (g.code != 230 && std::fabs(d) > 1e-12)) *tilted = true;
      }
    }
    return true;
  }

  bool Number(const Pair& g, double* out) {
    if (ToDouble(g.value, out)) return true;
    return in_.Fail("group " + std::to_string(g.code) + " holds \"" + std::string(Trim(g.value).substr(0, 32)) +
                    "\", not a finite number");
  }

  // paper comes by value because Common may change it from group 67 for this entity only.
  bool ReadEntity(std::string_view what, bool paper) {
    Entity e;
    bool tilted = false;
    if (!Common(&e, &paper, &tilted)) return false;
    if (what == "LINE") {
      e.kind = Kind::kLine;
      e.points.resize(2);
      for (const Pair& g : group_) {
        double d;
        switch (g.code) {
          case 10: case 20: case 30: case 11: case 21: case 31:
            if (!Number(g, &d)) return false;
            (&e.points[g.code % 10].x)[g.code / 10 - 1] = d;
            break;
          default: break;
        }
      }
    } else if (what == "CIRCLE" || what == "ARC") {
      e.kind = what == "ARC" ? Kind::kArc : Kind::kCircle;
      e.points.resize(1);
      for (const Pair& g : group_) {
        double d;
        switch (g.code) {
          case 10: case 20: case 30:
            if (!Number(g, &d)) return false;
            (&e.points[0].x)[g.code / 10 - 1] = d;
            break;
          case 40: if (!Number(g, &e.radius)) return false; break;
          case 50: if (!Number(g, &e.start_angle)) return false; break;
          case 51: if (!Number(g, &e.end_angle)) return false; break;
          default: break;
        }
      }
      // A missing group 40 leaves the radius at 0, so the entity counts as damage, as zero or a
      // negative radius does.
      if (!(e.radius > 0)) return in_.Fail("an arc or circle without a positive radius");
      if (tilted) {
        file_->Skip(std::string(what), "arcs and circles outside the drawing plane are not carried over");
        return true;
      }
    } else if (what == "LWPOLYLINE") {
      e.kind = Kind::kPolyline;
      double elevation = 0;
      bool bulges = false;
      // Group 10 starts a new vertex and group 20 sets the y of the latest one. A 20 before any 10
      // is damage, and vertex z comes only from the single elevation, group 38.
      for (const Pair& g : group_) {
        double d;
        switch (g.code) {
          case 10:
            if (!Number(g, &d)) return false;
            e.points.push_back(Point{d, 0, 0});
            break;
          case 20:
            if (e.points.empty()) return in_.Fail("a polyline vertex without x");
            if (!Number(g, &e.points.back().y)) return false;
            break;
          case 38: if (!Number(g, &elevation)) return false; break;
          case 42:
            if (!Number(g, &d)) return false;
            if (d != 0) bulges = true;
            break;
          case 70: {
            int64_t f;
            if (!ToInt(g.value, &f)) return in_.Fail("a polyline's flags are not a number");
            e.closed = f & 1;
            break;
          }
          default: break;
        }
      }
      for (Point& pt : e.points) pt.z = elevation;
      // This is counted once per polyline with any non-zero bulge, not once per arc segment; the
      // polyline itself is still kept.
      if (bulges) file_->Skip("polyline arc segment (bulge)", "arc segments of polylines are kept as straight segments");
      if (tilted) {
        file_->Skip("LWPOLYLINE", "polylines outside the drawing plane are not carried over");
        return true;
      }
    } else if (what == "POLYLINE") {
      e.kind = Kind::kPolyline;
      int64_t flags = 0;
      // The header's flags are read here, before the vertex loop's Group calls replace group_.
      for (const Pair& g : group_)
        if (g.code == 70 && !ToInt(g.value, &flags)) return in_.Fail("a polyline's flags are not a number");
      e.closed = flags & 1;
      // Flags 16 (polygon mesh) and 64 (polyface mesh) mark meshes.
      bool mesh = flags & (16 | 64);
      bool bulges = false;
      // Its vertices follow as VERTEX entities up to SEQEND.
      Pair p;
      for (;;) {
        if (!in_.NextPair(&p)) return in_.error().empty() ? in_.Fail("a polyline without SEQEND") : false;
        if (p.code != 0) return in_.Fail("a group outside any entity");
        std::string_view next = Trim(p.value);
        // Group runs before the SEQEND test, so SEQEND's own groups are consumed and the caller
        // next sees the following entity.
        if (!Group()) return false;
        if (next == "SEQEND") break;
        if (next != "VERTEX")
          return in_.Fail("a polyline without SEQEND (it meets \"" + std::string(next.substr(0, 32)) + "\")");
        Point pt;
        for (const Pair& g : group_) {
          double d;
          if (g.code == 10 || g.code == 20 || g.code == 30) {
            if (!Number(g, &d)) return false;
            (&pt.x)[g.code / 10 - 1] = d;
          } else if (g.code == 42) {
            if (!Number(g, &d)) return false;
            if (d != 0) bulges = true;
          }
        }
        e.points.push_back(pt);
      }
      // Meshes are skipped only after their vertices have been read, so reading goes on past
      // SEQEND.
      if (mesh) {
        file_->Skip("POLYLINE mesh or polyface", "meshes are not carried over by this filter");
        return true;
      }
      if (bulges) file_->Skip("polyline arc segment (bulge)", "arc segments of polylines are kept as straight segments");
      if (tilted) {
        file_->Skip("POLYLINE", "polylines outside the drawing plane are not carried over");
        return true;
      }
    } else if (what == "TEXT" || what == "MTEXT") {
      file_->Skip(std::string(what), "text content is not held by the database yet");
      return true;
    } else if (what == "INSERT") {
      file_->Skip("INSERT", "blocks are not held by the database yet");
      return true;
    } else if (what == "HATCH") {
      file_->Skip("HATCH", "hatch boundaries are not carried over by this filter yet");
      return true;
    } else {
      file_->Skip(std::string(what.substr(0, 32)), "not carried over by this filter");
      return true;
    }
    // Polylines, whether LWPOLYLINE or POLYLINE, with zero or one vertex are counted and dropped.
    // LINE always has its two ends.
    if (e.kind == Kind::kPolyline && e.points.size() < 2) {
      file_->Skip("polyline of fewer than two vertices", "nothing to draw");
      return true;
    }
    e.closed = e.closed && e.kind == Kind::kPolyline;
    e.paper = paper;
    file_->entities.push_back(std::move(e));
    return true;
  }

  Reader in_;
  File* file_;
  bool utf8_ = false;
  // These are views into the text being parsed, valid only until the next Group.
  std::vector<Pair> group_;
  std::unordered_map<std::string, uint32_t> layer_index_;
  std::unordered_map<std::string, int32_t> line_type_index_;
};

// A pen of the application's pen table with the given line style (colour and width by layer).
DWORD PenFor(HAPP app, int32_t line_style, std::unordered_map<int32_t, DWORD>* cache) {
  // The cache holds one pen per line style across all entities, including the fallback pen 1. A
  // style whose pen could not be found or made is therefore not tried again.
  auto it = cache->find(line_style);
  if (it != cache->end()) return it->second;
  HTABLE pens = AppGetTableEx(app, 4);
  DWORD found = 0;
  if (pens) {
    DbPenStyle pen{1.0, 0.0, -3, 2, line_style, 0x82};
    DWORD cursor = 0;
    // This is a byte-for-byte match on the whole stored record, so an existing entry is reused
    // only when it was stored with exactly these values.
    for (DWORD id = TableEntryFirst(pens, &cursor); id && !found; id = TableEntryNext(pens, &cursor)) {
      const void* data = TableEntryGetData(pens, id, nullptr);
      if (data && DBAPIMemSize(data) >= sizeof pen && std::memcmp(data, &pen, sizeof pen) == 0) found = id;
    }
    if (!found) {
      void* block = DBAPINewEx(sizeof pen);
      if (block) {
        std::memcpy(block, &pen, sizeof pen);
        // The table takes the block only when an entry is made; otherwise it is freed here.
        found = TableEntryNew(pens, nullptr, block, sizeof pen, 0);
        if (!found) DBAPIDisposeEx(block);
      }
    }
  }
  (*cache)[line_style] = found ? found : 1;
  return found ? found : 1;
}

bool AddVertex(HGRAPHIC g, double x, double y, double z) {
  HVERTEX v = VertexNewEx(x, y, z);
  if (!v) return false;
  if (!GraphicVertexAddEx(g, v, 0, 0)) {
    // The graphic did not take the vertex, so it is freed here.
    VertexDispose(&v);
    return false;
  }
  return true;
}

HGRAPHIC MakeGraphic(HDRAWING d, const Entity& e) {
  // Arcs and circles become arc graphics of three vertices; lines and polylines become general
  // graphics with one vertex per point.
  HGRAPHIC g = GraphicNewEx(d, 0, e.kind == Kind::kArc || e.kind == Kind::kCircle ? DB_GRF_TYPE_ARC : DB_GRF_TYPE_GENERAL,
                            nullptr, 0);
  if (!g) return nullptr;
  bool ok = true;
  if (e.kind == Kind::kArc || e.kind == Kind::kCircle) {
    // Centre, start point, end point, counter-clockwise; a circle starts and ends at angle 0.
    const Point& c = e.points[0];
    // Degrees become radians. For example, centre (0,0), radius 2 and angles 90 to 180 give
    // vertices (0,0), about (0,2) and (-2,0). A circle gives its start and end both at (cx + r,
    // cy).
    double a0 = e.kind == Kind::kArc ? e.start_angle * M_PI / 180 : 0;
    double a1 = e.kind == Kind::kArc ? e.end_angle * M_PI / 180 : 0;
    ok = AddVertex(g, c.x, c.y, c.z) && AddVertex(g, c.x + e.radius * std::cos(a0), c.y + e.radius * std::sin(a0), c.z) &&
         AddVertex(g, c.x + e.radius * std::cos(a1), c.y + e.radius * std::sin(a1), c.z);
  } else {
    // The && stops adding after the first failure. A closed square of four points gives five
    // vertices.
    for (const Point& p : e.points) ok = ok && AddVertex(g, p.x, p.y, p.z);
    // A closed polyline ends where it starts.
    if (e.closed) ok = ok && AddVertex(g, e.points[0].x, e.points[0].y, e.points[0].z);
  }
  if (!ok) GraphicDispose(&g);
  return g;
}

}  // namespace

// Header unit codes 1 inch, 2 foot, 4 millimetre, 5 centimetre and 6 metre; every other code gives
// 0.
double UnitInMm(int32_t code) {
  switch (code) {
    case 1: return 25.4;
    case 2: return 304.8;
    case 4: return 1;
    case 5: return 10;
    case 6: return 1000;
    default: return 0;
  }
}

// The match is relative, within 1e-9 of the length, and millimetres are tried first. For example
// 25.4 gives 1. A length of 0 or less can never match and gives 0.
int32_t UnitCodeFor(double mm) {
  for (int32_t code : {4, 5, 6, 1, 2})
    if (std::fabs(UnitInMm(code) - mm) < 1e-9 * mm) return code;
  return 0;
}

// Codes with no name give null, and Apply then leaves the drawing's unit as it is.
const char* UnitName(int32_t code) {
  switch (code) {
    case 1: return "in";
    case 2: return "ft";
    case 4: return "mm";
    case 5: return "cm";
    case 6: return "m";
    default: return nullptr;
  }
}

// Kinds come out in the map's sorted order, for example "dxf: reading: 3 INSERT skipped: blocks
// are not held by the database yet".
void ReportSkipped(const char* verb, const std::map<std::string, std::pair<uint64_t, std::string>>& skipped) {
  for (const auto& [kind, what] : skipped)
    std::fprintf(stderr, "dxf: %s: %llu %s skipped: %s\n", verb, static_cast<unsigned long long>(what.first),
                 kind.c_str(), what.second.c_str());
}

// Binary files are claimed by the check so that they end here with a reason. The caller passes a
// fresh File, and parsing only appends to it.
Result Parse(std::string_view text, File* file) {
  if (IsBinary(text))
    return Result{kNotDxf, "binary DXF files are not read by this filter; save the drawing as ASCII DXF"};
  // Layer "0" always exists and is the first.
  file->layers.push_back(Layer{"0", 7, "CONTINUOUS", 0});
  return Parser(text, file).Run();
}

Result Apply(const File& file, HGRAPHIC graphic, HDRAWING drawing, HAPP app) {
  HGRAPHIC model = DrawingGetModelRoot(drawing);
  bool into_roots = !graphic || graphic == model;
  // When reading into the roots and either root is missing, both are created, and the model root
  // is fetched again afterwards.
  if (into_roots && (!model || !DrawingGetPaperRoot(drawing))) DrawingCreateRootGraphic(drawing);
  model = DrawingGetModelRoot(drawing);
  HGRAPHIC target = into_roots ? model : graphic;
  // When reading into a graphic, paper-space entities go into that same graphic.
  HGRAPHIC paper = into_roots ? DrawingGetPaperRoot(drawing) : graphic;
  if (!target) return Result{kBadTarget, "the drawing has no model space to read into"};

  // Line types become line styles of the drawing (an existing style of the same name is used).
  std::vector<int32_t> line_styles(file.line_types.size(), -2);
  HTABLE ls = LineStyleGetHandle(drawing);
  for (std::size_t i = 0; i < file.line_types.size() && ls; ++i) {
    const LineType& t = file.line_types[i];
    std::u16string name = Utf16(t.name);
    LONG id = LineStyleGetID(ls, name.c_str());
    if (id == 0) id = LineStyleNew(ls, name.c_str(), 0, 1, LONG(t.items.size()), t.items.data());
    // Positive ids and -3 are kept; anything else, including the case where the drawing has no
    // line-style table, leaves -2.
    line_styles[i] = id > 0 || id == -3 ? int32_t(id) : -2;
  }
  // Layers become layers of the drawing's layer table, found by name (case ignored) or made
  // with the file's state: colour index (negative: off), frozen (flag 1), locked (flag 4) and
  // line type. Opening a file into the drawing's roots also gives an existing layer the file's
  // state; reading into a graphic leaves the drawing's layers as they are. A drawing without a
  // layer table numbers them: a layer named by a number keeps that number, the others follow
  // the largest in the order of the file.
  std::vector<int32_t> layer_ids(file.layers.size(), 0);
  if (LayerGetHandle(drawing)) {
    for (std::size_t i = 0; i < file.layers.size(); ++i) {
      const Layer& l = file.layers[i];
      std::u16string name = Utf16(l.name);
      const int32_t index = std::abs(l.colour);
      // The sign says visible and the size picks the palette colour; anything outside 1..255
      // becomes 7. For example -5 gives palette 5 with the layer off, and 256 gives 7.
      const LONG colour = DB_COLOR_PALETTE(index >= 1 && index <= 255 ? index : 7);
      const int visible = l.colour >= 0, frozen = (l.flags & 1) != 0, locked = (l.flags & 4) != 0;
      DWORD type = 1;
      if (HTABLE ls = LineStyleGetHandle(drawing); ls && !l.line_type.empty()) {
        std::u16string lt = Utf16(l.line_type);
        if (LONG id = LineStyleGetID(ls, lt.c_str()); id > 0) type = DWORD(id);
      }
      DWORD id = LayerGetID(drawing, name.c_str());
      if (!id)
        id = LayerNew(drawing, name.c_str(), visible, frozen, locked, colour, type, 0, 0.0, -1);
      else if (into_roots)
        LayerSet(drawing, id, nullptr, visible, frozen, locked, colour, type, LayerGetOrder(drawing, id),
                 LayerGetWidth(drawing, id), LayerGetBlueprintStyle(drawing, id));
      // This fails before any graphic is made; layers made before it stay in the drawing.
      if (!id) return Result{kNoMemory, "the layer \"" + l.name + "\" could not be made"};
      layer_ids[i] = int32_t(id);
    }
  } else {
    int32_t next = 1;
    for (std::size_t i = 0; i < file.layers.size(); ++i) {
      const std::string& n = file.layers[i].name;
      int64_t v = 0;
      if (!n.empty() && n.size() <= 7 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
          ToInt(n, &v)) {
        // The size limit keeps v + 1 inside int32. For example layers "0", "5", "WALLS", "2" get
        // 0, 5, 6, 2, because WALLS follows the largest number, 5.
        layer_ids[i] = int32_t(v);
        next = std::max(next, int32_t(v) + 1);
      } else {
        layer_ids[i] = -1;
      }
    }
    for (int32_t& id : layer_ids)
      if (id < 0) id = next++;
  }

  // The unit changes only when opening into the roots and the code has a name.
  if (file.units > 0 && into_roots) {
    if (const char* unit = UnitName(file.units)) UnitsSetLinearUnit(DrawingGetTableEx(drawing, 0), unit);
  }

  std::unordered_map<int32_t, DWORD> pens;
  std::vector<HGRAPHIC> made;
  made.reserve(file.entities.size());
  // Graphics are added one by one. On the first failure every graphic added so far is taken out of
  // its parent and disposed, so the drawing keeps no entity of the file.
  for (const Entity& e : file.entities) {
    HGRAPHIC g = MakeGraphic(drawing, e);
    HGRAPHIC parent = e.paper ? paper : target;
    if (!g || !GraphicAdd(parent, g)) {
      if (g) GraphicDispose(&g);
      // Nothing half-read stays behind.
      for (HGRAPHIC m : made) {
        GraphicDelete(static_cast<HGRAPHIC>(GraphicGetParent(m)), m);
        GraphicDispose(&m);
      }
      return Result{kNoMemory, "out of memory building the drawing"};
    }
    made.push_back(g);
    // e.layer indexes File::layers, and layer_ids runs parallel to it.
    g->layer = layer_ids[e.layer];
    // Only entities with their own line type get a pen; the others keep the pen GraphicNewEx gave
    // them.
    if (e.line_type >= 0) g->pen = PenFor(app, line_styles[std::size_t(e.line_type)], &pens);
  }
  return Result{};
}

}  // namespace dxf
