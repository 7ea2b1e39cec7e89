// Shape font files (docs/shape_files.md): a signature, an index of shapes and their definition
// bytes. A definition is a small pen program: vector bytes (length in the high nibble,
// direction in the low one) and special codes 0 to 14 for pen state, scale, a position stack,
// subshapes, displacements and arcs.
#include "tables/shape_file.h"

#include "platform/atomic_file.h"
#include "platform/trace.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace drawbase::tables {

namespace {

constexpr char kSignature[] = "drawbase shapes 1.0\r\n\x1a";
constexpr size_t kSignatureSize = sizeof kSignature - 1;  // 22 bytes
constexpr size_t kMaxFileSize = 16u << 20;
constexpr int kMaxSubshapeDepth = 8;
constexpr size_t kMaxPoints = 1u << 20;  // strokes of one shape

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// "LOCK_ZR_SHX": shape files are read one at a time.
std::mutex& ShxLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The whole font file; only a regular file is read (a pipe or device never is opened).
bool ReadFontFile(const std::string& path, std::string* data, std::string* error) {
  platform::FileStamp stamp;
  std::string why;
  platform::FileStatus status = platform::ReadRegularFile(path, data, &stamp, &why, kMaxFileSize);
  if (status == platform::FileStatus::kOk) return true;
  return Fail(error, status == platform::FileStatus::kMissing ? "cannot open " + path + ": no such file" : why);
}

// The 16 directions of a vector byte, as steps whose larger component is 1.
constexpr double kDir[16][2] = {{1, 0},   {1, 0.5},   {1, 1},   {0.5, 1},  {0, 1},  {-0.5, 1},
                                {-1, 1},  {-1, 0.5},  {-1, 0},  {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                {0, -1},  {0.5, -1},  {1, -1},  {1, -0.5}};

constexpr double kPi = 3.14159265358979323846;
constexpr double kOctant = kPi / 4;

class Pen {
 public:
  Pen(const ShapeFont& font, double x, double y, double scale, Strokes* out)
      : font_(font), x_(x), y_(y), factor_(scale), out_(out) {}

  bool Run(const ShapeDef& shape, int depth, std::string* error) {
    if (depth > kMaxSubshapeDepth) return Fail(error, "subshapes nest too deeply");
    const std::vector<uint8_t>& b = shape.bytes;
    size_t i = 0;
    auto need = [&](size_t n) { return i + n <= b.size(); };
    auto s8 = [&](size_t at) { return double(int8_t(b[at])); };
    bool skip_next = false;
    while (i < b.size()) {
      size_t start = i;
      uint8_t code = b[i++];
      bool skip = skip_next;
      skip_next = false;
      if (code >> 4) {
        if (!skip) Line(kDir[code & 15][0] * (code >> 4), kDir[code & 15][1] * (code >> 4));
        continue;
      }
      switch (code) {
        case 0:
          if (skip) return Fail(error, "shape ends inside a vertical-only command");
          return true;
        case 1:
          if (!skip) down_ = true;
          break;
        case 2:
          if (!skip) {
            down_ = false;
            open_ = false;
          }
          break;
        case 3:
        case 4: {
          if (!need(1) || b[i] == 0) return Fail(error, "bad scale byte");
          if (!skip) factor_ = code == 3 ? factor_ / b[i] : factor_ * b[i];
          ++i;
          break;
        }
        case 5:
          if (!skip) {
            if (depth_stack_ == 4) return Fail(error, "position stack overflow");
            stack_[depth_stack_][0] = x_;
            stack_[depth_stack_][1] = y_;
            ++depth_stack_;
          }
          break;
        case 6:
          if (!skip) {
            if (depth_stack_ == 0) return Fail(error, "position stack underflow");
            --depth_stack_;
            x_ = stack_[depth_stack_][0];
            y_ = stack_[depth_stack_][1];
            open_ = false;
          }
          break;
        case 7: {
          if (!need(2)) return Fail(error, "truncated subshape");
          uint16_t n = U16(&b[i]);
          i += 2;
          if (!skip) {
            const ShapeDef* sub = font_.Find(n);
            if (!sub) return Fail(error, "subshape " + std::to_string(n) + " is missing");
            if (!Run(*sub, depth + 1, error)) return false;
          }
          break;
        }
        case 8:
          if (!need(2)) return Fail(error, "truncated displacement");
          if (!skip) Line(s8(i), s8(i + 1));
          i += 2;
          break;
        case 9:
          for (;;) {
            if (!need(2)) return Fail(error, "unterminated displacements");
            double dx = s8(i), dy = s8(i + 1);
            i += 2;
            if (dx == 0 && dy == 0) break;
            if (!skip) Line(dx, dy);
          }
          break;
        case 10: {
          if (!need(2)) return Fail(error, "truncated octant arc");
          double r = b[i];
          int soc = int8_t(b[i + 1]);
          i += 2;
          if (!skip) OctantArc(r, soc, 0, 0);
          break;
        }
        case 11: {
          if (!need(5)) return Fail(error, "truncated fractional arc");
          double start_off = b[i], end_off = b[i + 1];
          double r = double(b[i + 2]) * 256 + b[i + 3];
          int soc = int8_t(b[i + 4]);
          i += 5;
          if (!skip) OctantArc(r, soc, start_off, end_off);
          break;
        }
        case 12:
          if (!need(3)) return Fail(error, "truncated bulge arc");
          if (b[i + 2] == 0x80) return Fail(error, "bulge -128 is out of range");
          if (!skip) Bulge(s8(i), s8(i + 1), s8(i + 2));
          i += 3;
          break;
        case 13:
          for (;;) {
            if (!need(2)) return Fail(error, "unterminated bulge arcs");
            double dx = s8(i), dy = s8(i + 1);
            i += 2;
            if (dx == 0 && dy == 0) break;
            if (!need(1) || b[i] == 0x80) return Fail(error, "bad bulge");
            if (!skip) Bulge(dx, dy, s8(i));
            ++i;
          }
          break;
        case 14:
          // Vertical text only: horizontal text skips the next command.
          skip_next = true;
          break;
        default:
          return Fail(error, "unknown code " + std::to_string(code) + " at byte " + std::to_string(start));
      }
      if (out_->points.size() > kMaxPoints) return Fail(error, "shape has too many strokes");
    }
    return Fail(error, "shape has no end code");
  }

  void Finish() {
    out_->end_x = x_;
    out_->end_y = y_;
  }

 private:
  void To(double nx, double ny) {
    if (down_) {
      if (!open_) out_->points.push_back({x_, y_, false});
      out_->points.push_back({nx, ny, true});
      open_ = true;
    } else {
      open_ = false;
    }
    x_ = nx;
    y_ = ny;
  }

  void Line(double dx, double dy) { To(x_ + dx * factor_, y_ + dy * factor_); }

  // An arc of radius r (font units) around the centre that puts the pen on the start angle,
  // `sweep` radians long (positive counter-clockwise).
  void Arc(double r, double a0, double sweep) {
    r *= factor_;
    double cx = x_ - r * std::cos(a0), cy = y_ - r * std::sin(a0);
    int steps = int(std::ceil(std::fabs(sweep) / (kOctant / 4)));
    if (steps < 1) steps = 1;
    for (int k = 1; k <= steps; ++k) {
      double a = a0 + sweep * k / steps;
      To(cx + r * std::cos(a), cy + r * std::sin(a));
    }
  }

  // Codes 10 and 11: start octant in the high nibble of |soc|, octant count (0: 8) in the low
  // one, clockwise when soc is negative; offsets in 256ths of an octant past the start octant
  // and past the end octant, in the direction of travel.
  void OctantArc(double r, int soc, double start_off, double end_off) {
    int dir = soc < 0 ? -1 : 1;
    int a = soc < 0 ? -soc : soc;
    int so = (a >> 4) & 7, count = a & 7;
    if (count == 0) count = 8;
    double a0 = so * kOctant + dir * start_off * kOctant / 256;
    double a1 = (so + dir * count) * kOctant + dir * end_off * kOctant / 256;
    if (r <= 0) return;
    Arc(r, a0, a1 - a0);
  }

  // Code 12: a chord (dx, dy) bulging by b/127 of half its length (tan of a quarter of the
  // included angle); positive turns counter-clockwise, 0 is a straight line.
  void Bulge(double dx, double dy, double b) {
    if (b == 0) {
      Line(dx, dy);
      return;
    }
    double chord = std::hypot(dx, dy);
    if (chord == 0) return;
    double t = b / 127.0;
    double theta = 4 * std::atan(t);                   // included angle, signed
    double r = chord / (2 * std::sin(std::fabs(theta) / 2));
    // Centre: from the chord's midpoint, perpendicular to it.
    double mx = dx / 2, my = dy / 2;
    double d = r * std::cos(std::fabs(theta) / 2);     // distance of the centre from the chord
    double nx = -dy / chord, ny = dx / chord;          // left normal
    double side = theta > 0 ? 1 : -1;                // the centre lies on the turning side
    double cx = mx + side * d * nx, cy = my + side * d * ny;
    double a0 = std::atan2(-cy, -cx);
    Arc(r, a0, theta);
  }

  const ShapeFont& font_;
  double x_, y_;
  double factor_;
  bool down_ = true;
  bool open_ = false;
  double stack_[4][2] = {};
  int depth_stack_ = 0;
  Strokes* out_;
};

}  // namespace

const ShapeDef* ShapeFont::Find(uint16_t number) const {
  auto it = shapes.find(number);
  return it == shapes.end() ? nullptr : &it->second;
}

const ShapeDef* ShapeFont::FindName(std::string_view name) const {
  for (const auto& [number, def] : shapes)
    if (SameNameNoCase(def.name, name)) return &def;
  return nullptr;
}

bool ParseShapeFont(const uint8_t* data, size_t size, ShapeFont* font, std::string* error) {
  ShapeFont f;
  if (size < kSignatureSize + 6 || std::memcmp(data, kSignature, kSignatureSize) != 0)
    return Fail(error, "not a shape file (no signature)");
  const uint8_t* p = data + kSignatureSize;
  uint16_t count = U16(p + 4);
  size_t index = kSignatureSize + 6;
  if (size < index + size_t(count) * 4) return Fail(error, "shape index is truncated");
  size_t at = index + size_t(count) * 4;
  for (uint16_t k = 0; k < count; ++k) {
    uint16_t number = U16(data + index + k * 4);
    uint16_t length = U16(data + index + k * 4 + 2);
    if (at + length > size) return Fail(error, "shape " + std::to_string(number) + " runs past the end of the file");
    const uint8_t* def = data + at;
    at += length;
    const void* nul = std::memchr(def, 0, length);
    if (!nul) return Fail(error, "shape " + std::to_string(number) + " has no name terminator");
    size_t name_len = size_t(static_cast<const uint8_t*>(nul) - def);
    ShapeDef s;
    s.number = number;
    s.name.assign(reinterpret_cast<const char*>(def), name_len);
    s.bytes.assign(def + name_len + 1, def + length);
    if (number == 0) {
      // The font's description: above, below, modes, end.
      f.description = s.name;
      if (s.bytes.size() >= 2) {
        f.above = s.bytes[0];
        f.below = s.bytes[1];
      }
      continue;
    }
    if (s.bytes.empty() || s.bytes.back() != 0) return Fail(error, "shape " + std::to_string(number) + " has no end code");
    if (!f.shapes.emplace(number, std::move(s)).second) DB_TRACE("shape file: shape %u given twice; the first is kept", number);
  }
  *font = std::move(f);
  return true;
}

bool IsPlainFontName(std::string_view font) {
  if (font.empty() || font == "." || font == "..") return false;
  for (char c : font)
    if (c == '/' || c == '\0' || c == ':') return false;
  return true;
}

bool ReadShapeFont(const std::string& folder, std::string_view font, ShapeFont* out, std::string* error) {
  if (!IsPlainFontName(font)) return Fail(error, "font name '" + std::string(font) + "' is not a plain file name");
  if (folder.empty()) return Fail(error, "no fonts folder");
  std::string path = folder + "/" + std::string(font);
  std::lock_guard<std::mutex> lock(ShxLock());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && font.find('.') == std::string_view::npos) path += ".shx";
  std::string data;
  if (!ReadFontFile(path, &data, error)) return false;
  if (!ParseShapeFont(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool RunShape(const ShapeFont& font, const ShapeDef& shape, double x0, double y0, double scale, Strokes* out,
              std::string* error) {
  Pen pen(font, x0, y0, scale, out);
  bool ok = pen.Run(shape, 0, error);
  pen.Finish();
  return ok;
}

}  // namespace drawbase::tables
