#include "foundation/text_buffer.h"

#include <drawbase/foundation.h>

#include "platform/memory.h"

#include <algorithm>
#include <cstring>

namespace drawbase::foundation {

template <class C>
C* NewTextBlock(std::size_t chars, std::size_t filled) {
  // Text lengths cross the interface as signed 32-bit counts, so no text block is larger.
  if (chars > std::size_t(INT32_MAX)) {
    platform::SetOutOfMemory();
    return nullptr;
  }
  // Only the part the caller does not write is cleared: the block ends up as zero-filled as
  // one from DBAPINewEx, without clearing the text twice.
  auto* block = static_cast<C*>(DBAPImallocEx(chars * sizeof(C)));
  if (block && filled < chars) std::memset(block + filled, 0, (chars - filled) * sizeof(C));
  return block;
}

namespace {
// Copies `n` characters that may overlap the destination; a null source is only allowed with
// n == 0.
template <class C>
void MoveChars(C* to, const C* from, std::size_t n) {
  if (n) std::memmove(to, from, n * sizeof(C));
}

// Installs a freshly allocated block as the caller's buffer: the old owned block goes.
template <class C>
C* TakeBlock(C* block, std::size_t size, uint32_t* capacity, void** owned) {
  if (owned) {
    DBAPIDisposeEx(*owned);
    *owned = block;
  }
  if (capacity) *capacity = uint32_t(size);
  return block;
}
}  // namespace

template <class C>
C* StrDup(const C* source, uint32_t minimum, uint32_t* capacity, void** owned) {
  if (owned) *owned = nullptr;
  std::size_t length = TextLength(source);
  if (minimum == 0 && length == 0) return nullptr;
  std::size_t size = std::max<std::size_t>(length + 1, minimum);
  C* block = NewTextBlock<C>(size, length);
  if (!block) return nullptr;
  MoveChars(block, source, length);
  if (owned) *owned = block;
  if (capacity) *capacity = uint32_t(size);
  return block;
}

template <class C>
C* StrCpy(C* buffer, const C* source, uint32_t minimum, uint32_t* capacity, void** owned) {
  if (!buffer) return StrDup(source, minimum, capacity, owned);
  std::size_t length = TextLength(source);
  std::size_t size = std::max<std::size_t>(length + 1, minimum);
  if (size <= (capacity ? *capacity : 0)) {
    MoveChars(buffer, source, length);
    buffer[length] = 0;
    return buffer;
  }
  C* block = NewTextBlock<C>(size, length);
  if (!block) return nullptr;
  MoveChars(block, source, length);  // before the old block goes: the source may be in it
  return TakeBlock(block, size, capacity, owned);
}

template <class C>
C* StrCat(C* buffer, const C* source, uint32_t minimum, uint32_t* capacity, void** owned) {
  if (!buffer) return StrDup(source, minimum, capacity, owned);
  std::size_t head = TextLength(buffer);
  std::size_t tail = TextLength(source);
  std::size_t size = std::max<std::size_t>(head + tail + 1, minimum);
  if (size <= (capacity ? *capacity : 0)) {
    MoveChars(buffer + head, source, tail);
    buffer[head + tail] = 0;
    return buffer;
  }
  C* block = NewTextBlock<C>(size, head + tail);
  if (!block) return nullptr;
  MoveChars(block, buffer, head);
  MoveChars(block + head, source, tail);
  return TakeBlock(block, size, capacity, owned);
}

template char* NewTextBlock<char>(std::size_t, std::size_t);
template char16_t* NewTextBlock<char16_t>(std::size_t, std::size_t);
template char* StrDup<char>(const char*, uint32_t, uint32_t*, void**);
template char16_t* StrDup<char16_t>(const char16_t*, uint32_t, uint32_t*, void**);

}  // namespace drawbase::foundation

using namespace drawbase::foundation;

extern "C" {

DRAWBASE_API char* DBAPIStrDup(const char* source, uint32_t minimum, uint32_t* capacity, void** owned) {
  return StrDup(source, minimum, capacity, owned);
}
DRAWBASE_API char* DBAPIStrCpy(char* buffer, const char* source, uint32_t minimum, uint32_t* capacity,
                               void** owned) {
  return StrCpy(buffer, source, minimum, capacity, owned);
}
DRAWBASE_API char* DBAPIStrCat(char* buffer, const char* source, uint32_t minimum, uint32_t* capacity,
                               void** owned) {
  return StrCat(buffer, source, minimum, capacity, owned);
}
DRAWBASE_API WCHAR* DBAPIStrDup_w(const WCHAR* source, uint32_t minimum, uint32_t* capacity, void** owned) {
  return StrDup(source, minimum, capacity, owned);
}
DRAWBASE_API WCHAR* DBAPIStrCpy_w(WCHAR* buffer, const WCHAR* source, uint32_t minimum, uint32_t* capacity,
                                  void** owned) {
  return StrCpy(buffer, source, minimum, capacity, owned);
}
DRAWBASE_API WCHAR* DBAPIStrCat_w(WCHAR* buffer, const WCHAR* source, uint32_t minimum, uint32_t* capacity,
                                  void** owned) {
  return StrCat(buffer, source, minimum, capacity, owned);
}

}  // extern "C"
