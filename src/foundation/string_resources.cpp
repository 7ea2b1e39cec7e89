// DBAPILoadString and DBAPILoadString_w: the library's string table handed out in the
// caller's buffer.
#include <drawbase/foundation.h>

#include "foundation/string_table.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <cstring>

using namespace drawbase;

extern "C" {

DRAWBASE_API int32_t DBAPILoadString(uint32_t id, char* buffer, int32_t size) {
  const char* text = foundation::StringText(id);
  if (!text) {
    DB_TRACE("no string resource %u", id);
    // The buffer is emptied so the caller never reads stale text. An unknown identifier therefore
    // reads as an empty string with length 0.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  // A zero or negative size is passed on as capacity 0.
  return int32_t(platform::CopyToBuffer(std::string_view(text), buffer, size > 0 ? uint32_t(size) : 0));
}

DRAWBASE_API int32_t DBAPILoadString_w(uint32_t id, WCHAR* buffer, int32_t size) {
  const char* text = foundation::StringText(id);
  if (!text) {
    DB_TRACE("no string resource %u", id);
    if (buffer && size > 0) buffer[0] = u'\0';
    return 0;
  }
  std::string_view utf8(text);
  // The length in UTF-16 units is taken from the whole text and returned even when the buffer is
  // null or too small. A caller can therefore size a buffer by first calling with null.
  std::size_t length = platform::Utf16LengthOfUtf8(utf8);
  if (buffer && size > 0) platform::EncodeUtf16(utf8, buffer, std::size_t(size));
  return int32_t(length);
}

}  // extern "C"
