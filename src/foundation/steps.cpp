/*
 * Holds fixed registries, indexed by enum value, of the start-up, shut-down, defaults and
 * section-loading hooks that subsystems contribute. Each table is a function-local static array,
 * so it exists and is empty on first use, even when a registration in another file's static
 * initialiser comes first. The Register functions refuse an out-of-range index or a slot already
 * filled. The At lookups index without a range check.
 */
#include "foundation/steps.h"

#include "platform/trace.h"

namespace drawbase::seam {

namespace {
AppStepHooks* AppSteps() {
  static AppStepHooks steps[int(AppStep::Count)] = {};
  return steps;
}
DrawingStepHooks* DrawingSteps() {
  static DrawingStepHooks steps[int(DrawingStep::Count)] = {};
  return steps;
}
}  // namespace

bool RegisterAppStep(AppStep step, AppStepHooks hooks) {
  int i = int(step);
  if (i < 0 || i >= int(AppStep::Count)) return false;
  // A slot counts as filled when either hook is set. Registering two null hooks succeeds but
  // leaves the slot empty, so a later registration can still fill it.
  if (AppSteps()[i].init || AppSteps()[i].done) {
    DB_TRACE("application step %d is already filled", i);
    return false;
  }
  AppSteps()[i] = hooks;
  return true;
}

bool RegisterDrawingStep(DrawingStep step, DrawingStepHooks hooks) {
  int i = int(step);
  if (i < 0 || i >= int(DrawingStep::Count)) return false;
  if (DrawingSteps()[i].init || DrawingSteps()[i].done) {
    DB_TRACE("drawing step %d is already filled", i);
    return false;
  }
  DrawingSteps()[i] = hooks;
  return true;
}

namespace {
using DefaultsFn = int (*)(DrawingStruct*);
DefaultsFn* DefaultsSteps() {
  static DefaultsFn steps[int(DrawingDefaultsStep::Count)] = {};
  return steps;
}
}  // namespace

bool RegisterDrawingDefaults(DrawingDefaultsStep step, int (*apply)(DrawingStruct*)) {
  int i = int(step);
  // Unlike the step registries, a refusal here is not traced.
  if (i < 0 || i >= int(DrawingDefaultsStep::Count) || DefaultsSteps()[i]) return false;
  DefaultsSteps()[i] = apply;
  return true;
}

int (*DrawingDefaultsAt(DrawingDefaultsStep step))(DrawingStruct*) {
  // No range check: `step` must be below Count. An empty slot gives null.
  return DefaultsSteps()[int(step)];
}

namespace {
DrawingSectionLoader* SectionLoaders() {
  static DrawingSectionLoader loaders[int(DrawingSection::Count)] = {};
  return loaders;
}
}  // namespace

bool RegisterDrawingSectionLoader(DrawingSection section, DrawingSectionLoader load) {
  int i = int(section);
  if (i < 0 || i >= int(DrawingSection::Count) || SectionLoaders()[i]) return false;
  SectionLoaders()[i] = load;
  return true;
}

DrawingSectionLoader DrawingSectionLoaderAt(DrawingSection section) {
  // Same precondition as DrawingDefaultsAt: `section` must be below Count.
  return SectionLoaders()[int(section)];
}

// Both lookups index directly, so the step must be below Count. An unfilled slot gives hooks whose
// pointers are both null.
const AppStepHooks& AppStepAt(AppStep step) { return AppSteps()[int(step)]; }
const DrawingStepHooks& DrawingStepAt(DrawingStep step) { return DrawingSteps()[int(step)]; }

}  // namespace drawbase::seam
