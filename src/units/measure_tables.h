// The area and volume unit tables ("LAUnit_Table", "LVUnit_Table"): for a linear unit name
// (entry name) the text of the matching area or volume unit (entry data).
#pragma once

#include <drawbase/table.h>

#include <string>

namespace drawbase::units {

enum class Measure { kArea, kVolume };

// Each application has its own two tables, made and loaded from its profile on its first area
// or volume conversion (the built-in units when the profile has none) and disposed with it;
// the calling thread's current application is the one used. Any thread.
//
// The area or volume unit text of a linear unit name; false when the table has no entry.
bool MeasureUnitText(Measure measure, const std::string& linearName, std::string* text);
// The linear unit whose area or volume unit text is exactly `text` (first in table order).
bool MeasureLinearName(Measure measure, const std::string& text, std::string* linearName);

}  // namespace drawbase::units
