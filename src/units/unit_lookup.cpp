// Looking up linear units by the token that starts a text.
#include <drawbase/units.h>

#include <cstring>

#include "platform/trace.h"
#include "units/number_text.h"
#include "units/unit_catalog.h"

using namespace drawbase::units;

namespace {

// Leading white space is skipped and the token runs up to white space or punctuation. A null,
// empty or over-long token is not found.
bool LookupToken(AppStruct* app, const char* text, UnitInfo* info) {
  if (!text) return false;
  const char* p = SkipSpace(text);
  const char* end = UnitTokenEnd(p, false);
  if (end == p || end - p > 31) return false;
  return LookupUnitName(app, std::string_view(p, static_cast<std::size_t>(end - p)), info);
}

}  // namespace

extern "C" DRAWBASE_API int AppGetLUnitValue(AppStruct* app, const char* text,
                                             const char* fallbackName, double* mmOut,
                                             uint16_t* systemOut) {
  UnitInfo info;
  bool found = LookupToken(app, text, &info);
  // The fallback name is tried only when the text's own token is not found.
  if (!found) found = LookupToken(app, fallbackName, &info);
  if (!found) {
    DB_TRACE("unit \"%.31s\" (fallback \"%.31s\") not found", text ? text : "",
             fallbackName ? fallbackName : "");
    // An unknown unit still writes out 1 mm and system 0.
    info = UnitInfo{1.0, 0};
  }
  if (mmOut) *mmOut = info.mm;
  if (systemOut) *systemOut = info.system;
  // A unit that is found but has no positive length also returns 0, yet its values are still
  // written out.
  return found && info.mm > 0 ? 1 : 0;
}
