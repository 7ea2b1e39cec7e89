// The growable text buffers behind DBAPIStrDup/StrCpy/StrCat and their wide twins, written
// once for both character types. The string classes build on the same pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace drawbase::foundation {

// Length of a terminated text; 0 for null.
template <class C>
std::size_t TextLength(const C* text) {
  return text ? std::char_traits<C>::length(text) : 0;
}

// A block of `chars` characters from the library's heap whose characters from `filled` on are
// zero; the caller writes the first `filled`. Null with result code 1 when the count exceeds
// INT32_MAX or memory is short.
template <class C>
C* NewTextBlock(std::size_t chars, std::size_t filled);

template <class C>
C* StrDup(const C* source, uint32_t minimum, uint32_t* capacity, void** owned);
template <class C>
C* StrCpy(C* buffer, const C* source, uint32_t minimum, uint32_t* capacity, void** owned);
template <class C>
C* StrCat(C* buffer, const C* source, uint32_t minimum, uint32_t* capacity, void** owned);

}  // namespace drawbase::foundation
