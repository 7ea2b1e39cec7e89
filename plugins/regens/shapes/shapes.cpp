// The shapes module: declares its regeneration methods to the library.
#include "regular_polygon.h"
#include "rounded_rectangle.h"
#include "spiral.h"

#include <string>

namespace {

// Returns a VT_BSTR vector of count texts, each widened byte by byte, or null when the array
// cannot be made.
DbSafeArray* Texts(const char* const* texts, int count) {
  DbSafeArray* array = DbSafeArrayCreateVector(VT_BSTR, 0, uint32_t(count));
  if (!array) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    std::string narrow = texts[i];
    std::u16string wide(narrow.begin(), narrow.end());
    BSTR text = DbSysAllocStringLen(wide.data(), uint32_t(wide.size()));
    // The array copies the text.
    DbSafeArrayPutElement(array, &i, text);
    DbSysFreeString(text);
  }
  return array;
}

}  // namespace

extern "C" DRAWBASE_API int32_t RegenInit(DbSafeArray** names, DbSafeArray** descriptions) {
  const shapes::ShapeDef* defs[] = {&shapes::kRegularPolygon, &shapes::kRoundedRectangle, &shapes::kSpiral};
  // kCount must equal the number of entries in defs. The result is that count, or 0 when an out
  // pointer is null or either array fails.
  constexpr int kCount = 3;
  const char* name_texts[kCount];
  const char* description_texts[kCount];
  for (int i = 0; i < kCount; ++i) {
    name_texts[i] = defs[i]->name;
    description_texts[i] = defs[i]->description;
  }
  // The out pointers are checked only after the text lists are filled. Nothing is allocated before
  // this point.
  if (!names || !descriptions) return 0;
  *names = Texts(name_texts, kCount);
  *descriptions = Texts(description_texts, kCount);
  return *names && *descriptions ? kCount : 0;
}
