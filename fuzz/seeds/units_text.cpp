// Seeds of the units target: texts the formatters write, in every form, with the selector and
// options bytes the target reads, and a few typed forms the formatters do not write.
#include "seeds.h"

#include <drawbase/units.h>

#include <string>

FUZZ_SEEDS(units_text) {
  const double values[] = {0, 12.5, -0.001, 1234.5678, 1e13, 3.0 / 7};
  const uint16_t linear[] = {1, 2, 3, 4, 5};
  const uint16_t angular[] = {0, 1, 2, 3, 4};
  int n = 0;
  for (double v : values) {
    for (int form = 0; form < 5; ++form) {
      char text[128];
      const int precision = 4;
      if (LinearUnitToText(v, linear[form], text, sizeof text, precision) > 0)
        seeds.Add("length-" + std::to_string(++n), std::string(1, char(form << 1)) + char(precision + 1) + text);
      if (AngularUnitToText(v, angular[form], 0, text, sizeof text, precision) > 0)
        seeds.Add("angle-" + std::to_string(++n), std::string(1, char((form << 1) | 1)) + char(precision + 1) + text);
    }
  }
  const char* typed[] = {"1'-2 3/4\"", "12mm", "3.5 m", "-1,5", "1e-3", "N 45d30'15\" E", "45d", "100g", "1.2r", "  7  "};
  for (const char* t : typed) {
    seeds.Add("typed-length-" + std::to_string(++n), std::string("\x0A\x03") + t);
    seeds.Add("typed-angle-" + std::to_string(++n), std::string("\x0B\x83") + t);
  }
}
