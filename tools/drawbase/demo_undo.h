// The demo's undo phase and the edits the undo commands share.
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include <cstdint>
#include <string>

namespace cli {

// One undo record that adds `count` lines under `parent` (at y = `y`).
void AddLines(AppStruct* app, HGRAPHIC parent, uint64_t count, double y);
// One notify record that deletes (switches off, announcing each) up to `count` normal children
// of `parent`, from the first; returns how many.
uint64_t DeleteChildren(HDRAWING drawing, HGRAPHIC parent, uint64_t count);

// The demo's phase: in the demo drawing, one undo record that adds 1,000 lines and deletes
// 1,000 graphics, undone and redone with the normal-graphic count checked after each; "" or
// what went wrong. `report` receives the line to print.
std::string DemoUndoRedo(AppStruct* app, HDRAWING drawing, std::string* report);

}  // namespace cli
