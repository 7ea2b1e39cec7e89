// A module that answers nonsense: a count far above its arrays, a name that is not a string,
// negative and huge property counts and a missing mandatory entry point. Only "Good" is a
// method; "Never" sits after the first element that is not a string.
#include <drawbase/automation.h>
#include <drawbase/graphic.h>
#include <drawbase/regen.h>

#include <cstring>
#include <string>

extern "C" {

namespace {
BSTR Text(const char* t) {
  std::u16string w(t, t + std::strlen(t));
  return DbSysAllocStringLen(w.data(), uint32_t(w.size()));
}
void PutText(DbSafeArray* a, int32_t i, const char* t) {
  VARIANT v;
  DbVariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = Text(t);
  DbSafeArrayPutElement(a, &i, &v);
  DbVariantClear(&v);
}
}  // namespace

DRAWBASE_API int32_t RegenInit(DbSafeArray** names, DbSafeArray** descriptions) {
  // Names as variants: four texts, a number, then one more text.
  DbSafeArray* n = DbSafeArrayCreateVector(VT_VARIANT, 0, 6);
  const char* texts[] = {"Good", "Negative", "Huge", "NoType"};
  for (int32_t i = 0; i < 4; ++i) PutText(n, i, texts[i]);
  VARIANT number;
  DbVariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  int32_t at = 4;
  DbSafeArrayPutElement(n, &at, &number);
  PutText(n, 5, "Never");
  // Five descriptions.
  DbSafeArray* d = DbSafeArrayCreateVector(VT_BSTR, 0, 5);
  for (int32_t i = 0; i < 5; ++i) {
    BSTR b = Text("described");
    DbSafeArrayPutElement(d, &i, b);
    DbSysFreeString(b);
  }
  *names = n;
  *descriptions = d;
  return 1000;
}

DRAWBASE_API int32_t GoodPropertyCount(HGRAPHIC) { return 1; }
DRAWBASE_API int32_t GoodPropertyName(HGRAPHIC, DWORD, char*, int32_t, DWORD) { return 0; }
DRAWBASE_API VARTYPE GoodPropertyType(HGRAPHIC, DWORD, int) { return VT_I4; }

DRAWBASE_API int32_t NegativePropertyCount(HGRAPHIC) { return -5; }
DRAWBASE_API int32_t NegativePropertyName(HGRAPHIC, DWORD, char*, int32_t, DWORD) { return 0; }
DRAWBASE_API VARTYPE NegativePropertyType(HGRAPHIC, DWORD, int) { return VT_I4; }

DRAWBASE_API int32_t HugePropertyCount(HGRAPHIC) { return 70000; }
DRAWBASE_API int32_t HugePropertyName(HGRAPHIC, DWORD, char*, int32_t, DWORD) { return 0; }
DRAWBASE_API VARTYPE HugePropertyType(HGRAPHIC, DWORD, int) { return VT_I4; }

DRAWBASE_API int32_t NoTypePropertyCount(HGRAPHIC) { return 1; }
DRAWBASE_API int32_t NoTypePropertyName(HGRAPHIC, DWORD, char*, int32_t, DWORD) { return 0; }

DRAWBASE_API int32_t NeverPropertyCount(HGRAPHIC) { return 1; }
DRAWBASE_API int32_t NeverPropertyName(HGRAPHIC, DWORD, char*, int32_t, DWORD) { return 0; }
DRAWBASE_API VARTYPE NeverPropertyType(HGRAPHIC, DWORD, int) { return VT_I4; }

}  // extern "C"
