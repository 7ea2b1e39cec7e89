// A regeneration method module for the tests: two methods, "Alpha" (3 properties, most entry
// points) and "Beta" (2 properties, few entry points), with knobs and call counters in
// probe_state, which the tests reach through the module the library loaded.
#include <drawbase/app.h>
#include <drawbase/automation.h>
#include <drawbase/graphic.h>
#include <drawbase/regen.h>

#include <cstring>
#include <string>

extern "C" {

// Exported as probe_state, so that the tests can reach these counters and knobs in the loaded
// module. The ProbeState in dispatch_test.cpp must match this layout field by field.
struct ProbeState {
  int opens, closes, regens, new_graphics, disposed_graphics, defaults_requests;
  int beta_base_asks, alpha_base_asks;
  int base_mode;        // request 54 of Alpha: 0 not handled, 1 store base_value, 2 store nothing,
                        // 3 look up the base IDs of Alpha and Beta from inside, then not handled
  uint32_t base_value;
  uint32_t nested_alpha, nested_beta;  // what mode 3 saw
  int dummy_answer;     // answer to request 243
  int set_answer;       // answer of AlphaSetProperty
  int32_t stored;       // Alpha's one stored value
  // Counts calls of AlphaCanNODEED.
  int node_edit_calls;
  // Counts copies whose copy and source are distinct and non-null.
  int copies;
};
// As a global it starts zeroed: every counter is 0, base_mode 0 leaves base requests unhandled,
// and set_answer 0 makes AlphaSetProperty refuse.
DRAWBASE_API ProbeState probe_state;

namespace {
// Builds a BSTR vector from ASCII texts, widening each byte to one UTF-16 unit.
DbSafeArray* Texts(std::initializer_list<const char*> texts) {
  DbSafeArray* a = DbSafeArrayCreateVector(VT_BSTR, 0, uint32_t(texts.size()));
  int32_t i = 0;
  for (const char* t : texts) {
    std::u16string w(t, t + std::strlen(t));
    BSTR b = DbSysAllocStringLen(w.data(), uint32_t(w.size()));
    DbSafeArrayPutElement(a, &i, b);
    DbSysFreeString(b);
    ++i;
  }
  return a;
}
// Copies at most size - 1 characters plus a terminator, and returns the full length. For example,
// "alpha9" with size 4 writes "alp" and returns 6; a null buffer or a size of 0 or less writes
// nothing.
int32_t Name(const char* name, char* buffer, int32_t size) {
  int32_t n = int32_t(std::strlen(name));
  if (buffer && size > 0) {
    int32_t k = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, name, size_t(k));
    buffer[k] = 0;
  }
  return n;
}
}  // namespace

// The return value 2 matches the number of names.
DRAWBASE_API int32_t RegenInit(DbSafeArray** names, DbSafeArray** descriptions) {
  *names = Texts({"Alpha", "Beta"});
  *descriptions = Texts({"First probe method", "Second probe method"});
  return 2;
}

DRAWBASE_API int32_t AlphaPropertyCount(HGRAPHIC) { return 3; }
DRAWBASE_API int32_t AlphaPropertyName(HGRAPHIC, DWORD property, char* buffer, int32_t size, DWORD) {
  // The property number is appended to "alpha", so each property gets its own name.
  return Name(("alpha" + std::to_string(property)).c_str(), buffer, size);
}
DRAWBASE_API VARTYPE AlphaPropertyType(HGRAPHIC, DWORD, int asText) { return asText ? VT_BSTR : VT_I4; }
DRAWBASE_API int32_t AlphaOpen(void) { return ++probe_state.opens; }
DRAWBASE_API int32_t AlphaClose(void) { return ++probe_state.closes; }
DRAWBASE_API int32_t AlphaOnNewGraphic(HGRAPHIC) { return ++probe_state.new_graphics; }
DRAWBASE_API int32_t AlphaOnDisposeGraphic(HGRAPHIC) { return ++probe_state.disposed_graphics; }
// The copy counter rises only for two distinct non-null graphics, and the function returns 1
// either way.
DRAWBASE_API int32_t AlphaOnCopyGraphic(HGRAPHIC copy, HGRAPHIC source) {
  if (copy && source && copy != source) ++probe_state.copies;
  return 1;
}
// Adding a child changes the tree, which the regeneration test uses to check the modified mark.
DRAWBASE_API int32_t AlphaRegen(HGRAPHIC g) {
  ++probe_state.regens;
  // A change of the tree, which would mark the drawing modified.
  HGRAPHIC child = GraphicNewEx(GraphicGetApp(g), 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicAdd(g, child);
  return 1;
}
// Ignores the property asked for and returns the one stored value.
DRAWBASE_API int32_t AlphaGetProperty(HGRAPHIC, DWORD, int, VARTYPE, VARIANT* value) {
  DbVariantClear(value);
  value->vt = VT_I4;
  value->lVal = probe_state.stored;
  return 1;
}
DRAWBASE_API int AlphaSetProperty(HGRAPHIC, DWORD, VARTYPE type, const void* value, DWORD) {
  // Dereferences value only for VT_I4 with an answer of 1, so a call that is refused never touches
  // it.
  if (type == VT_I4 && probe_state.set_answer == 1) probe_state.stored = *static_cast<const int32_t*>(value);
  return probe_state.set_answer;
}
DRAWBASE_API int32_t AlphaCanNODEED(HGRAPHIC, DB_UINT_PTR a, DB_UINT_PTR, DB_UINT_PTR, DB_UINT_PTR) {
  ++probe_state.node_edit_calls;
  // Returning the first argument plus one lets a caller check it arrived unchanged.
  return int32_t(a) + 1;
}
DRAWBASE_API int32_t AlphaRequest(HGRAPHIC g, uint32_t request, void* data) {
  switch (request) {
    case DB_REGEN_REQ_BASE_ID: {
      ++probe_state.alpha_base_asks;
      auto* block = static_cast<DbRegenBaseIdRequest*>(data);
      if (probe_state.base_mode == 1) {
        *block->result = probe_state.base_value;
        return 1;
      }
      // Mode 2 reports the request as handled but leaves the result unwritten.
      if (probe_state.base_mode == 2) return 1;
      if (probe_state.base_mode == 3) {
        HAPP app = AppGetCurrentApp();
        // These nested lookups run while Alpha's own base request is still in progress.
        probe_state.nested_alpha = RegenMethodGetBaseID(app, RegenMethodFromName(app, "Alpha"), g);
        probe_state.nested_beta = RegenMethodGetBaseID(app, RegenMethodFromName(app, "Beta"), g);
      }
      // -1 marks the request as not handled, so the caller falls back to the registered base.
      return -1;
    }
    case DB_REGEN_REQ_IS_PLACEHOLDER: return probe_state.dummy_answer;
    case DB_REGEN_REQ_DRAWING_DEFAULTS: ++probe_state.defaults_requests; return 1;
    default: return -1;
  }
}

DRAWBASE_API int32_t BetaPropertyCount(HGRAPHIC) { return 2; }
DRAWBASE_API int32_t BetaPropertyName(HGRAPHIC, DWORD, char* buffer, int32_t size, DWORD) {
  return Name("beta", buffer, size);
}
DRAWBASE_API VARTYPE BetaPropertyType(HGRAPHIC, DWORD, int) { return VT_R8; }
// Counts base requests but never handles any request, so Beta always gets its registered base.
DRAWBASE_API int32_t BetaRequest(HGRAPHIC, uint32_t request, void*) {
  if (request == DB_REGEN_REQ_BASE_ID) ++probe_state.beta_base_asks;
  return -1;
}

}  // extern "C"
