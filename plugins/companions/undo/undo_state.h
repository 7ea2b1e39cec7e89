// The undo module's state: per drawing, one history per print space (records of steps, the
// undo and redo stacks, the bytes they hold), the open record, the record lock, the switch
// that turns recording off and the mark that tells a replay is running.
//
// A step is one notification of the drawing or one of its tables, kept as the engine's own
// parameter copies: a graphic in a step is a counted cell, so a graphic the history names is
// never freed under it (a graphic disposed meanwhile stays readable and is skipped), and a
// sink is held by its interface cell.
#pragma once

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/undo.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace undo {

struct Step {
  DWORD code = 0;
  std::vector<DbnfParam> params;
  // What a redo needs, captured when the step is undone: the matrix, reference point or entry
  // data the undo replaced, or the entry's name and data before an undo deleted it.
  std::vector<DbnfParam> redo;
  // An added graphic taken out of the tree by undo: its place (the sibling it followed), and
  // whether the history now holds it out of any tree (to be disposed with the step).
  HGRAPHIC after = nullptr;
  bool held_out = false;
  size_t bytes = 0;
};

struct Record {
  std::string title;
  std::vector<Step> steps;
  std::vector<DbnfParam> held;  // graphics and links the record was asked to keep
  std::set<HGRAPHIC> fresh;     // graphics added in the record (while it is open)
  size_t bytes = 0;
};

struct History {
  std::deque<std::unique_ptr<Record>> undo;  // oldest first
  std::deque<std::unique_ptr<Record>> redo;  // the next redo last
  size_t bytes = 0;
};

struct Subscription {
  const void* object = nullptr;
  void** cookies = nullptr;
  bool table = false;
};

struct DrawingUndo {
  HDRAWING drawing = nullptr;
  std::map<DWORD, History> histories;  // by print space
  DWORD print_space = 0;
  std::unique_ptr<Record> open;
  int depth = 0;
  int locks = 0;
  bool active = true;
  bool exercise = false;
  size_t cap = 0;
  std::vector<Subscription> subscriptions;

  History& Current() { return histories[print_space]; }
};

// The drawing's undo state, made (and subscribed) on first need with `make`, else null.
DrawingUndo* Find(HDRAWING drawing, bool make);
// Drops the drawing's state; true when it had one.
bool Drop(HDRAWING drawing);
// Drops every drawing's state (the module is terminated).
void DropAll();
// Whether `record` is a record the module holds.
Record* LiveRecord(DB_UINT_PTR record);

// Sizes and steps (undo_steps.cpp).
size_t StepBytes(const Step& step);
// Undoes / redoes a record of `du` (replays in the right order); false when nothing happened.
void UndoRecord(DrawingUndo& du, Record& record);
void RedoRecord(DrawingUndo& du, Record& record);
// Releases what a record holds; graphics the history held out of any tree are disposed.
void ReleaseRecord(Record& record);

// The notification callback of the subscriptions.
LONG OnNotify(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags);

// The byte cap of a new history: "Undo" / "HistoryBytes" of the default profile of the
// profile folder (bytes; 0 or missing: the default).
size_t ConfiguredCap();
inline constexpr size_t kDefaultCap = size_t(256) << 20;

// A graphic the step may still touch: a live record that was not disposed meanwhile.
inline bool Usable(HGRAPHIC g) {
  return g && g->mark == 3 && !(g->internal_state & DB_GRF_STATE_DISPOSE_PENDING);
}

}  // namespace undo
