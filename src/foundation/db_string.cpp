// CDbString and CDbString_w: one implementation over the character type. A string's owned
// block and its text are the same block; the empty string holds nothing.
#include <drawbase/foundation.h>

#include "foundation/text_buffer.h"
#include "platform/text.h"

#include <new>
#include <string_view>

namespace drawbase::foundation {
namespace {

// A view over either character type; each text passed to the platform functions goes through one,
// with its length found from the terminator.
template <class C>
using View = std::basic_string_view<C>;

// The three fields of both classes, seen through references so that one implementation
// serves both.
template <class C>
struct Fields {
  // The block that Release gives back, and the same address as text; it is null for the empty
  // string.
  void*& owned;
  C*& text;
  // Characters the block holds before its terminator, so a block of size 6 gives capacity 5.
  uint32_t& capacity;

  // Leaves the empty state that IsEmpty and c_str recognise: all three fields are zeroed, and
  // c_str then returns the shared empty text.
  void Release() {
    DBAPIDisposeEx(owned);
    owned = nullptr;
    text = nullptr;
    capacity = 0;
  }
  // Takes a block of `size` characters holding terminated text.
  void Take(C* block, uint32_t size) {
    // The old block is released before the new one is recorded, so block must never be the current
    // block; every caller passes a fresh one.
    Release();
    owned = block;
    text = block;
    capacity = size - 1;
  }

  // Same character type: duplicated first, so the source may be this string's own text and a
  // failed allocation leaves the old text in place.
  void Assign(const C* source) {
    if (!source || !*source) {
      Release();
      return;
    }
    // StrDup reports the new block and its size in characters. When it fails nothing is taken, and
    // the string keeps its old text.
    uint32_t size = 0;
    void* block = nullptr;
    if (StrDup(source, 0, &size, &block)) Take(static_cast<C*>(block), size);
  }

  // From the other character type, converted.
  template <class From>
  void AssignConverted(const From* source) {
    if (!source || !*source) {
      Release();
      return;
    }
    // The length is counted in the target's code units before the block is made: é is one UTF-16
    // unit but 2 UTF-8 bytes, so with the terminator the block holds 3.
    View<From> view(source);
    std::size_t length;
    if constexpr (sizeof(C) == 1)
      length = platform::Utf8LengthOfUtf16(view);
    else
      length = platform::Utf16LengthOfUtf8(view);
    C* block = NewTextBlock<C>(length + 1, length);
    // A failed allocation returns without touching the old text.
    if (!block) return;
    if constexpr (sizeof(C) == 1)
      platform::EncodeUtf8(view, block, length + 1);
    else
      platform::EncodeUtf16(view, block, length + 1);
    Take(block, uint32_t(length + 1));
  }

  // Negative requests, and requests within capacity, return the current block unchanged. A larger
  // request asks StrDup for n + 1 characters and takes the size it reports. For example, capacity
  // 5 and n 10 ask for 11. On failure it returns null and the old text stays.
  C* GetBuffer(int32_t n) {
    if (n < 0 || uint32_t(n) <= capacity) return text;
    uint32_t size = 0;
    void* block = nullptr;
    if (!StrDup<C>(text, uint32_t(n) + 1, &size, &block)) return nullptr;
    Take(static_cast<C*>(block), size);
    return text;
  }

  // Cuts the text at n by writing a terminator there. A negative n, a null text, or an n at or
  // past capacity leaves the text as it is.
  void ReleaseBuffer(int32_t n) {
    if (text && n >= 0 && uint32_t(n) < capacity) text[n] = 0;
  }

  // GetBuffer has made room for n characters plus the terminator, so p[n] lies inside the block.
  // The text is cut to n characters and keeps what it held before that point.
  C* GetBufferSetLength(int32_t n) {
    C* p = GetBuffer(n);
    if (p && n >= 0) p[n] = 0;
    return p;
  }

  // Takes ownership of a caller's terminated block. Capacity is set to the text's length, not the
  // block's size, so a later GetBuffer past that length copies even if the block had room.
  void Adopt(void* block) {
    if (block && block == owned) {  // already ours: only the length is taken again
      capacity = uint32_t(TextLength(text));
      return;
    }
    Release();
    if (!block) return;
    owned = block;
    text = static_cast<C*>(block);
    capacity = uint32_t(TextLength(text));
  }
};

template <class C>
const C* Or(const C* text) {
  // One static empty text per character type, so c_str never returns null.
  static constexpr C kEmpty[1] = {0};
  return text ? text : kEmpty;
}

// Case-insensitive three-way comparison; if folding cannot get memory, the texts are compared
// as they stand rather than reported equal.
template <class C>
int Compare(const C* a, const C* b) {
  // A null text compares as empty, so a null string equals "".
  View<C> va(Or(a)), vb(Or(b));
  try {
    return platform::CompareNoCase(va, vb);
  } catch (const std::bad_alloc&) {
    return va.compare(vb);
  }
}

BSTR ToSysString(View<char> text) {
  // The UTF-16 length is measured from the UTF-8 text. Lengths above UINT32_MAX / 2 give null, as
  // does a failed allocation.
  std::size_t length = platform::Utf16LengthOfUtf8(text);
  if (length > UINT32_MAX / 2) return nullptr;
  BSTR s = DbSysAllocStringLen(nullptr, uint32_t(length));
  if (s) platform::EncodeUtf16(text, s, length + 1);
  return s;
}

// The text is already UTF-16, so it goes to the allocator as it stands, under the same length
// limit.
BSTR ToSysString(View<char16_t> text) {
  if (text.size() > UINT32_MAX / 2) return nullptr;
  return DbSysAllocStringLen(text.data(), uint32_t(text.size()));
}

}  // namespace
}  // namespace drawbase::foundation

using drawbase::foundation::Compare;
using drawbase::foundation::Fields;
using drawbase::foundation::Or;
using drawbase::foundation::ToSysString;

// The two classes have the same members; this macro writes them once for each.
#define DB_STRING_CLASS_MEMBERS(Class, C, Other)                                                 \
  Class::Class() : m_owned(nullptr), m_text(nullptr), m_capacity(0) {}                           \
  Class::Class(const C* text) : Class() { Fields<C>{m_owned, m_text, m_capacity}.Assign(text); }                                    \
  Class::Class(const Other* text) : Class() { Fields<C>{m_owned, m_text, m_capacity}.AssignConverted(text); }                       \
  Class::Class(const Class& other) : Class() { Fields<C>{m_owned, m_text, m_capacity}.Assign(other.m_text); }                       \
  Class::~Class() { Fields<C>{m_owned, m_text, m_capacity}.Release(); }                                                             \
  Class& Class::operator=(const Class& other) {                                                  \
    if (this != &other) Fields<C>{m_owned, m_text, m_capacity}.Assign(other.m_text);                                                \
    return *this;                                                                                \
  }                                                                                              \
  Class& Class::operator=(const C* text) {                                                       \
    Fields<C>{m_owned, m_text, m_capacity}.Assign(text);                                                                            \
    return *this;                                                                                \
  }                                                                                              \
  Class& Class::operator=(const Other* text) {                                                   \
    Fields<C>{m_owned, m_text, m_capacity}.AssignConverted(text);                                                                   \
    return *this;                                                                                \
  }                                                                                              \
  C* Class::GetBuffer(int32_t n) { return Fields<C>{m_owned, m_text, m_capacity}.GetBuffer(n); }                                    \
  void Class::ReleaseBuffer(int32_t n) { Fields<C>{m_owned, m_text, m_capacity}.ReleaseBuffer(n); }                                 \
  C* Class::GetBufferSetLength(int32_t n) { return Fields<C>{m_owned, m_text, m_capacity}.GetBufferSetLength(n); }                  \
  void Class::Adopt(void* block) { Fields<C>{m_owned, m_text, m_capacity}.Adopt(block); }                                           \
  BSTR Class::AllocSysString() const { return ToSysString(std::basic_string_view<C>(c_str())); } \
  bool Class::IsEmpty() const { return !m_text || !m_text[0]; }                                  \
  void Class::Empty() { Fields<C>{m_owned, m_text, m_capacity}.Release(); }                                                         \
  const C* Class::c_str() const { return Or<C>(m_text); }                                        \
  Class::operator const C*() const { return c_str(); }                                           \
  bool Class::operator==(const Class& other) const { return Compare<C>(m_text, other.m_text) == 0; } \
  bool Class::operator==(const C* text) const { return Compare<C>(m_text, text) == 0; }          \
  bool Class::operator!=(const Class& other) const { return Compare<C>(m_text, other.m_text) != 0; } \
  bool Class::operator!=(const C* text) const { return Compare<C>(m_text, text) != 0; }          \
  bool Class::operator<(const Class& other) const { return Compare<C>(m_text, other.m_text) < 0; } \
  bool Class::operator<(const C* text) const { return Compare<C>(m_text, text) < 0; }


// CDbString holds char and converts from WCHAR, and CDbString_w does the reverse; sizeof(C) in
// AssignConverted picks the direction. Their ==, != and < use the case-insensitive Compare, so
// "Abc" == "aBC" holds and < orders without regard to case.
DB_STRING_CLASS_MEMBERS(CDbString, char, WCHAR)
DB_STRING_CLASS_MEMBERS(CDbString_w, WCHAR, char)
