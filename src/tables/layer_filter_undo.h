// The undo sink of a layer-filter action: made before the action when the caller asked for
// undo (capturing the filter as it was), completed after it (as it is now), and sent with the
// action's notification so that the undo module keeps it with the open undo record.
#pragma once

#include <drawbase/types.h>

struct IUndoNotifySink;

namespace drawbase::tables {

class LayerFilterUndo {
 public:
  // `kind`: DB_UNDO_SINK_ADDED, _DELETED, _RENAMED or _DATA_CHANGED; `id` the filter before the
  // action (0 for an addition). Nothing is made when `wanted` is 0.
  LayerFilterUndo(HDRAWING drawing, DWORD kind, DWORD id, int wanted);
  // Releases the reference the operation held for its own duration.
  ~LayerFilterUndo();
  LayerFilterUndo(const LayerFilterUndo&) = delete;
  LayerFilterUndo& operator=(const LayerFilterUndo&) = delete;

  // The filter after the action (not for a deletion).
  void Complete(DWORD id);
  // The sink, or null when none was asked for (or memory ran out).
  IUndoNotifySink* sink() const;

 private:
  class Sink;
  Sink* sink_ = nullptr;
};

}  // namespace drawbase::tables
