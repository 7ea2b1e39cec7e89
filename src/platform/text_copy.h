// The library's rule for text handed back in caller buffers: copy at most size - 1
// characters, always terminate, return the full length; a null buffer (or size 0) only
// measures.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text.h"

namespace drawbase::platform {

template <typename Char>
uint32_t CopyToBuffer(std::basic_string_view<Char> text, Char* buffer, uint32_t size) {
  if (buffer && size > 0) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // A narrow cut never splits a UTF-8 character.
    if constexpr (sizeof(Char) == 1) n = Utf8PrefixLength(std::string_view(text.data(), text.size()), n);
    if (n) std::memcpy(buffer, text.data(), n * sizeof(Char));
    buffer[n] = Char(0);
  }
  return static_cast<uint32_t>(text.size());
}

}  // namespace drawbase::platform
