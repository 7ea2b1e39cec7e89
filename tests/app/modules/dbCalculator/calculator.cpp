// A stand-in expression calculator module: its classes are made and destroyed through
// "<class>_Create" and "<class>_Destroy", and the objects are counted.
#include <new>

extern "C" {
__attribute__((visibility("default"))) int g_calc_live = 0;
}

namespace {
struct Calculator {
  void* owner;
};
void* Make(void* owner) {
  ++g_calc_live;
  return new Calculator{owner};
}
void Destroy(void* object) {
  --g_calc_live;
  delete static_cast<Calculator*>(object);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* ZRExprCalculator_Create(void* app) { return Make(app); }
extern "C" __attribute__((visibility("default"))) void ZRExprCalculator_Destroy(void* o) { Destroy(o); }
extern "C" __attribute__((visibility("default"))) void* ZRExprCalculatorEx_Create(void* dwg) { return Make(dwg); }
extern "C" __attribute__((visibility("default"))) void ZRExprCalculatorEx_Destroy(void* o) { Destroy(o); }
