// Extended entity data: the group-coded entries of a kind-16 graphic's "GK_EED" table and the
// conversions of their values between the stored data word and the caller's raw or text form.
//
// Every path is bounded by its buffer: a value is read from the caller only as far as its
// group's form goes, and written only as far as `size` allows (texts are cut, numbers are
// written whole or not at all). Data words that carry blocks or vertices are pointer-sized;
// each point entry owns its own vertex, so releasing entries never frees one vertex twice.
#include "graphics/eed_internal.h"

#include "graphics/graphic_internal.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/eed.h>
#include <drawbase/foundation.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using drawbase::platform::Guarded;
using drawbase::platform::GuardedRun;

namespace drawbase::graphics {

namespace {

// How a group's data word is read: texts, binary chunks and points are pointers, the other forms
// hold the value in the word.
enum class Form { None, Text, Char, Binary, Handle, PointX, PointY, PointZ, Real, Integer };

// Group 1011 is PointX, 1021 PointY, 1041 Real and 1071 Integer; any other group, such as 1006, is
// None, and every conversion returns 0 for it.
Form FormOf(uint32_t group) {
  if (group == 1000 || group == 1001 || group == 1003) return Form::Text;
  if (group == 1002) return Form::Char;
  if (group == 1004) return Form::Binary;
  if (group == 1005) return Form::Handle;
  if (group >= 1010 && group <= 1013) return Form::PointX;
  if (group >= 1020 && group <= 1023) return Form::PointY;
  if (group >= 1030 && group <= 1033) return Form::PointZ;
  if (group >= 1040 && group <= 1042) return Form::Real;
  if (group >= 1070 && group <= 1072) return Form::Integer;
  return Form::None;
}

bool IsPoint(Form f) { return f == Form::PointX || f == Form::PointY || f == Form::PointZ; }
// Text and binary words point at library blocks the entry owns; point words own a vertex;
// ReleaseWord and CopyWord follow these two tests.
bool OwnsBlock(Form f) { return f == Form::Text || f == Form::Binary; }

DB_UINT_PTR Word(const void* p) { return reinterpret_cast<DB_UINT_PTR>(p); }
template <typename T>
T* Ptr(DB_UINT_PTR w) {
  return reinterpret_cast<T*>(w);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A copy of a terminated text in a library block.
DB_UINT_PTR TextBlock(const char* text, std::size_t length) {
  // The terminator is written explicitly, so `text` need not be terminated at `length`.
  auto* block = static_cast<char*>(DBAPINewEx(length + 1));
  if (!block) return 0;
  std::memcpy(block, text, length);
  block[length] = 0;
  return Word(block);
}

// Hexadecimal text into a binary chunk: n = ceil(L / 2) bytes after the length byte; each
// digit is shifted into the current byte, which advances after every second digit.
DB_UINT_PTR HexBlock(const char* text) {
  // strnlen stops after DB_EED_HEX_MAX + 1 bytes, so an unterminated caller text is never scanned
  // further.
  std::size_t length = strnlen(text, DB_EED_HEX_MAX + 1);
  if (length > DB_EED_HEX_MAX) {
    DB_TRACE("EED binary text longer than %d digits refused", DB_EED_HEX_MAX);
    return 0;
  }
  for (std::size_t i = 0; i < length; ++i)
    if (HexDigit(text[i]) < 0) {
      DB_TRACE("EED binary text with a character that is not a hexadecimal digit refused");
      return 0;
    }
  // Two digits per byte, rounded up: "ABC" needs 2 bytes.
  std::size_t n = (length + 1) / 2;
  auto* block = static_cast<unsigned char*>(DBAPINewEx(n + 1));
  if (!block) return 0;
  std::memset(block, 0, n + 1);
  block[0] = static_cast<unsigned char>(n);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char& byte = block[1 + i / 2];
    // The byte is shifted left by a digit each time: "ABC" gives 0xA, then 0xAB, then a second
    // byte 0x0C, so an odd last digit lands in the low half.
    byte = static_cast<unsigned char>(byte * 16 + HexDigit(text[i]));
  }
  return Word(block);
}

DB_UINT_PTR RawBinaryBlock(const unsigned char* source) {
  // The caller's first byte is the count, and exactly count + 1 bytes are read from `source`.
  std::size_t n = source[0];
  auto* block = static_cast<unsigned char*>(DBAPINewEx(n + 1));
  if (!block) return 0;
  std::memcpy(block, source, n + 1);
  return Word(block);
}

double ReadDouble(const void* source, bool text) {
  // Text is read with '.' as the decimal point.
  if (text) return StringToDouble('.', static_cast<const char*>(source), nullptr);
  double v;
  std::memcpy(&v, source, sizeof v);
  return v;
}

uint32_t ReadWord(const void* source) {
  uint32_t v;
  std::memcpy(&v, source, sizeof v);
  return v;
}

// The point so far on the caller's vertex (or the origin), with one coordinate set, in a
// vertex the entry owns.
DB_UINT_PTR PointWord(Form f, const void* source, HVERTEX vertex, bool text) {
  // The caller's vertex gathers the coordinates: with it at (0,0,0), X=1 then Y=2 gives entries
  // holding (1,0,0) and (1,2,0). Each call makes a new vertex, so entries never share one.
  double value = ReadDouble(source, text);
  double xyz[3] = {0, 0, 0};
  if (vertex) xyz[0] = vertex->x, xyz[1] = vertex->y, xyz[2] = vertex->z;
  int axis = f == Form::PointX ? 0 : f == Form::PointY ? 1 : 2;
  xyz[axis] = value;
  if (vertex) (axis == 0 ? vertex->x : axis == 1 ? vertex->y : vertex->z) = value;
  return Word(VertexNewEx(xyz[0], xyz[1], xyz[2]));
}

// A text result: the text cut to size - 1 characters and terminated.
int PutText(char* out, std::size_t size, const char* text, std::size_t length) {
  // ToPtr refuses size 0, so size - 1 cannot wrap: size 4 and "hello" writes "hel".
  std::size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
  return 1;
}

// A number's text, whole and terminated, or nothing.
int PutWhole(char* out, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  // Numbers are never cut: "-12" needs 4 bytes, and with 3 nothing is written.
  if (length + 1 > size) {
    DB_TRACE("EED value text of %zu characters does not fit %zu bytes", length, size);
    return 0;
  }
  std::memcpy(out, text, length + 1);
  return 1;
}

int PutRaw(void* out, std::size_t size, const void* value, std::size_t length) {
  // Raw values are written whole or not at all.
  if (length > size) return 0;
  std::memcpy(out, value, length);
  return 1;
}

int PutDoubleText(char* out, std::size_t size, double value) {
  char number[DB_NUMBER_TEXT_MAX];
  // The number is formatted into a local buffer first and copied only if it fits whole.
  DoubleToString('.', value, 10, number, nullptr, 0, 1);
  return PutWhole(out, size, number);
}

// A stored text's length, read only inside its block; -1 when the block holds no terminator
// (a damaged entry, never read past its end).
long TextLength(DB_UINT_PTR data) {
  const char* s = Ptr<const char>(data);
  if (!s) return -1;
  std::size_t held = DBAPIMemSize(s);
  std::size_t n = strnlen(s, held);
  // A 6-byte block holding "hello" and its 0 gives 5; a block with no 0 byte gives -1.
  return n < held ? long(n) : -1;
}

// A stored binary chunk's length byte, when the block holds all the bytes it announces.
long ChunkLength(DB_UINT_PTR data) {
  const auto* b = Ptr<const unsigned char>(data);
  if (!b || DBAPIMemSize(b) < 1) return -1;
  std::size_t n = b[0];
  // A 3-byte block whose length byte says 5 gives -1.
  return n + 1 <= DBAPIMemSize(b) ? long(n) : -1;
}

// Writes a data word into `buffer` as raw bytes or, with `text`, as terminated text; 1 on success,
// 0 with nothing written for an unknown group, a null or empty buffer, or a damaged word.
int ToPtr(uint32_t group, void* buffer, DB_UINT_PTR data, std::size_t size, bool text) {
  Form f = FormOf(group);
  if (!buffer || size == 0 || f == Form::None) return 0;
  char* out = static_cast<char*>(buffer);
  char number[32];
  switch (f) {
    case Form::Text: {
      long length = TextLength(data);
      if (length < 0) return 0;
      return PutText(out, size, Ptr<const char>(data), std::size_t(length));
    }
    case Form::Char:
      // The character sits in the low bits of the word and is written as a one-character text.
      std::snprintf(number, sizeof number, "%c", static_cast<char>(static_cast<int32_t>(data)));
      return PutWhole(out, size, number);
    case Form::Binary: {
      const auto* block = Ptr<const unsigned char>(data);
      long length = ChunkLength(data);
      if (length < 0) return 0;
      std::size_t n = std::size_t(length);
      // The raw form is the length byte followed by the bytes, n + 1 in all.
      if (!text) return PutRaw(out, size, block, n + 1);
      static const char kDigits[] = "0123456789ABCDEF";
      // Two digits per byte plus the terminator: size 7 fits 3 bytes as "AB0C12".
      std::size_t fit = (size - 1) / 2;
      if (fit > n) fit = n;
      for (std::size_t i = 0; i < fit; ++i) {
        out[2 * i] = kDigits[block[1 + i] >> 4];
        out[2 * i + 1] = kDigits[block[1 + i] & 0xF];
      }
      out[2 * fit] = 0;
      return 1;
    }
    case Form::Handle: {
      uint32_t v = static_cast<uint32_t>(data);
      if (!text) return PutRaw(out, size, &v, sizeof v);
      // Handles are written in uppercase hexadecimal: 255 gives "FF".
      std::snprintf(number, sizeof number, "%" PRIX32, v);
      return PutWhole(out, size, number);
    }
    case Form::PointX:
    case Form::PointY:
    case Form::PointZ: {
      const VertexStruct* v = Ptr<const VertexStruct>(data);
      if (!v) return 0;
      double value = f == Form::PointX ? v->x : f == Form::PointY ? v->y : v->z;
      if (!text) return PutRaw(out, size, &value, sizeof value);
      return PutDoubleText(out, size, value);
    }
    case Form::Real: {
      // A real is kept as the bits of a float in the low 32 bits, and widened to double for its
      // text.
      uint32_t bits = static_cast<uint32_t>(data);
      if (!text) return PutRaw(out, size, &bits, sizeof bits);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return PutDoubleText(out, size, value);
    }
    case Form::Integer: {
      // The sign is restored from the low 32 bits of the word.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(data));
      if (!text) return PutRaw(out, size, &v, sizeof v);
      std::snprintf(number, sizeof number, "%" PRId32, v);
      return PutWhole(out, size, number);
    }
    case Form::None:
      break;
  }
  return 0;
}

// Builds a data word from raw bytes or, with `text`, from text; 0 for an unknown group, a null
// source or a failed allocation.
DB_UINT_PTR FromPtr(uint32_t group, const void* source, HVERTEX vertex, bool text) {
  Form f = FormOf(group);
  if (f == Form::None || !source) return 0;
  switch (f) {
    case Form::Text: {
      const char* s = static_cast<const char*>(source);
      return TextBlock(s, std::strlen(s));
    }
    case Form::Char:
      // The char is widened with its sign before being kept as 32 bits.
      return static_cast<DB_UINT_PTR>(static_cast<uint32_t>(static_cast<int32_t>(*static_cast<const char*>(source))));
    case Form::Binary:
      return text ? HexBlock(static_cast<const char*>(source))
                  : RawBinaryBlock(static_cast<const unsigned char*>(source));
    case Form::Handle:
      if (!text) return ReadWord(source);
      return static_cast<uint32_t>(std::strtoul(static_cast<const char*>(source), nullptr, 16));
    case Form::PointX:
    case Form::PointY:
    case Form::PointZ:
      return PointWord(f, source, vertex, text);
    case Form::Real: {
      float value;
      if (text)
        value = static_cast<float>(ReadDouble(source, true));
      else
        std::memcpy(&value, source, sizeof value);
      uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      return bits;
    }
    case Form::Integer: {
      if (!text) return ReadWord(source);
      long long v = std::strtoll(static_cast<const char*>(source), nullptr, 10);
      // Out-of-range text is clamped: "99999999999" gives INT32_MAX.
      if (v < INT32_MIN) v = INT32_MIN;
      if (v > INT32_MAX) v = INT32_MAX;
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    case Form::None:
      break;
  }
  return 0;
}

// Releases what a data word of `group` owns.
void ReleaseWord(uint32_t group, DB_UINT_PTR data) {
  // A null word owns nothing.
  if (!data) return;
  Form f = FormOf(group);
  if (OwnsBlock(f)) {
    DBAPIDisposeEx(Ptr<void>(data));
  } else if (IsPoint(f)) {
    HVERTEX v = Ptr<VertexStruct>(data);
    VertexDispose(&v);
  }
}

// A deep copy of a data word of `group`: blocks and vertices are copied, numbers kept.
bool CopyWord(uint32_t group, DB_UINT_PTR data, DB_UINT_PTR* copy) {
  *copy = data;
  if (!data) return true;
  Form f = FormOf(group);
  if (OwnsBlock(f)) {
    // The whole block is copied, including any bytes past its terminator or chunk.
    std::size_t size = DBAPIMemSize(Ptr<void>(data));
    void* block = DBAPINewEx(size);
    if (!block) return false;
    std::memcpy(block, Ptr<void>(data), size);
    *copy = Word(block);
  } else if (IsPoint(f)) {
    const VertexStruct* v = Ptr<const VertexStruct>(data);
    HVERTEX c = VertexNewEx(v->x, v->y, v->z);
    if (!c) return false;
    *copy = Word(c);
  }
  return true;
}

// The entry's name is its group in decimal, as EEDNew writes it; a name that is not a whole number
// from 0 to 65535 gives 0, which FormOf maps to None, so such entries own nothing.
LONG GroupOf(HTABLE table, DWORD entry) {
  char name[16] = {};
  LONG n = TableEntryGetName(table, entry, name, 11);
  if (n <= 0) return 0;
  char* end = nullptr;
  long v = std::strtol(name, &end, 10);
  if (end == name || *end || v < 0 || v > 0xFFFF) return 0;
  return LONG(v);
}

}  // namespace

HTABLE EedNewTable() { return TableNew("GK_EED", 5, 0, 1, 2, 0); }

void EedDisposeTable(HTABLE* table) {
  if (!*table) return;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(*table, &cursor); id; id = TableEntryNext(*table, &cursor))
    ReleaseWord(uint32_t(GroupOf(*table, id)), Word(TableEntryGetData(*table, id, nullptr)));
  TableDispose(table, 0);
}

HTABLE EedCopyTable(HTABLE from) {
  HTABLE to = EedNewTable();
  if (!to) return nullptr;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(from, &cursor); id; id = TableEntryNext(from, &cursor)) {
    uint32_t group = uint32_t(GroupOf(from, id));
    DB_UINT_PTR copy = 0;
    bool ok = CopyWord(group, Word(TableEntryGetData(from, id, nullptr)), &copy);
    // When the entry cannot be made, its copy is not in the table yet, so it is released here
    // before the partial table is disposed.
    if (ok && !EEDNew(to, WORD(group), copy)) {
      ReleaseWord(group, copy);
      ok = false;
    }
    if (!ok) {
      // Disposing the partial table releases the copies already entered.
      EedDisposeTable(&to);
      return nullptr;
    }
  }
  return to;
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

DRAWBASE_API HTABLE GraphicGetEED(HGRAPHIC graphic) {
  // Only a graphic of type DB_GRF_TYPE_EED whose data_kind is 4 keeps the table in its data word.
  if (!IsGraphic(graphic) || graphic->type != DB_GRF_TYPE_EED || graphic->data_kind != 4) return nullptr;
  return reinterpret_cast<HTABLE>(graphic->data);
}

DRAWBASE_API DWORD EEDNew(HTABLE table, WORD group, DB_UINT_PTR data) {
  if (!table) return 0;
  char name[8];
  // The largest group, "65535", and its terminator fit in 8 bytes.
  std::snprintf(name, sizeof name, "%u", unsigned(group));
  // The word is kept as the entry's data, and EedDisposeTable later releases what it owns.
  return Guarded<DWORD>(0, [&] { return TableEntryNew(table, name, reinterpret_cast<void*>(data), 0, 0); });
}

DRAWBASE_API LONG EEDGetGroup(HTABLE table, DWORD entry) {
  if (!table || !entry) return 0;
  return Guarded<LONG>(0, [&] { return GroupOf(table, entry); });
}

DRAWBASE_API DWORD EEDGetSize(HTABLE table, DWORD entry) {
  if (!table || !entry) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    Form f = FormOf(uint32_t(GroupOf(table, entry)));
    const void* data = TableEntryGetData(table, entry, nullptr);
    if (!data) return 0;
    // Text sizes include the terminator; a damaged block counts as 0.
    if (f == Form::Text) return TextLength(Word(data)) < 0 ? 0 : DWORD(TextLength(Word(data)) + 1);
    if (f == Form::Binary) return ChunkLength(Word(data)) < 0 ? 0 : DWORD(ChunkLength(Word(data)) + 1);
    // Points report the vertex's size; number forms report 0.
    if (IsPoint(f)) return DWORD(sizeof(VertexStruct));
    return 0;
  });
}

DRAWBASE_API DB_UINT_PTR EEDFromPtr(WORD group, const void* source, HVERTEX vertex, int text) {
  // Only text == 1 selects the text form; any other value means raw.
  return Guarded<DB_UINT_PTR>(0, [&] { return FromPtr(group, source, vertex, text == 1); });
}

DRAWBASE_API int EEDToPtr(WORD group, void* buffer, DB_UINT_PTR data, DWORD size, int text) {
  return Guarded<int>(0, [&] {
    int ok = ToPtr(group, buffer, data, size, text == 1);
#ifndef NDEBUG
    // In debug builds, a text result that fills the whole buffer is traced.
    if (ok && text == 1 && std::strlen(static_cast<char*>(buffer)) + 1 >= size && FormOf(group) == Form::Text)
      DB_TRACE("Memory damage!!!");
#endif
    return ok;
  });
}

DRAWBASE_API void EEDDisposeData(HTABLE table, DWORD entry) {
  if (!table || !entry) return;
  GuardedRun([&] {
    if (!IsTableEntryExists(table, entry)) return;
    ReleaseWord(uint32_t(GroupOf(table, entry)), Word(TableEntryGetData(table, entry, nullptr)));
    // The word is cleared after release, so a later release or table disposal frees nothing twice.
    TableEntrySetData(table, entry, nullptr, 0);
  });
}
