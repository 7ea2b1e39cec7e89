// Seeds of the graphic properties target: custom property blocks written by the library for
// graphics with properties of each value type, and extended-data values of each group's text
// form.
#include "seeds.h"

#include "fuzz_support.h"

#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/property.h>

#include <string>

namespace {

std::string BlockOf(HGRAPHIC g) {
  const void* p = GraphicGetCustomData(g);
  return std::string(1, '\0') + (p ? std::string(static_cast<const char*>(p), GraphicGetCustomDataSize(g)) : "");
}

std::string Eed(int group, const std::string& text) {
  int code = group - 1000;
  return std::string(1, '\1') + char(code & 0xFF) + char(code >> 8) + text;
}

}  // namespace

FUZZ_SEEDS(graphic_properties) {
  HGRAPHIC g = GraphicNewEx(fuzz::Application(), 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  VARIANT v{};
  v.vt = VT_R8;
  v.dblVal = 3.5;
  GraphicAddProperty(g, "Weight", &v);
  seeds.Add("custom-one-real", BlockOf(g));
  v.vt = VT_I2;
  v.iVal = -4;
  GraphicAddProperty(g, "Count", &v);
  v.vt = VT_BSTR;
  v.bstrVal = DbSysAllocString(u"Alice");
  GraphicAddProperty(g, "Owner", &v);
  DbVariantClear(&v);
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  GraphicAddProperty(g, "Checked", &v);
  seeds.Add("custom-four-types", BlockOf(g));
  GraphicDispose(&g);
  seeds.Add("eed-text", Eed(1000, "hello"));
  seeds.Add("eed-binary", Eed(1004, "0A1B2C"));
  seeds.Add("eed-handle", Eed(1005, "1F"));
  seeds.Add("eed-point", Eed(1010, "2.75"));
  seeds.Add("eed-real", Eed(1040, "0.1"));
  seeds.Add("eed-integer", Eed(1070, "-123456"));
  seeds.Add("eed-control", Eed(1002, "{"));
}
