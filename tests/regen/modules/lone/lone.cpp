// The smallest method module: one method "Lone" with one property and the mandatory entries.
#include <drawbase/automation.h>
#include <drawbase/regen.h>

#include <string>

extern "C" {

// Reports a single method: one-element name and description vectors, and a return value of 1 that
// equals that count.
DRAWBASE_API int32_t RegenInit(DbSafeArray** names, DbSafeArray** descriptions) {
  std::u16string name = u"Lone", description = u"Lone method";
  *names = DbSafeArrayCreateVector(VT_BSTR, 0, 1);
  *descriptions = DbSafeArrayCreateVector(VT_BSTR, 0, 1);
  int32_t i = 0;
  BSTR n = DbSysAllocStringLen(name.data(), uint32_t(name.size()));
  BSTR d = DbSysAllocStringLen(description.data(), uint32_t(description.size()));
  DbSafeArrayPutElement(*names, &i, n);
  DbSafeArrayPutElement(*descriptions, &i, d);
  DbSysFreeString(n);
  DbSysFreeString(d);
  return 1;
}

// Together with the name and type entries below, this is the set of entries the module comment
// calls mandatory. The name entry writes nothing to the buffer and reports a length of 0.
DRAWBASE_API int32_t LonePropertyCount(HGRAPHIC) { return 1; }
DRAWBASE_API int32_t LonePropertyName(HGRAPHIC, DWORD, char*, int32_t, DWORD) { return 0; }
DRAWBASE_API VARTYPE LonePropertyType(HGRAPHIC, DWORD, int) { return VT_I4; }

}  // extern "C"
