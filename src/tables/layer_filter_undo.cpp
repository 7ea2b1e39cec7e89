// Undo and redo of layer-filter actions. The sink keeps a filter's whole state before and
// after the action (name, query, flags, the parent's full name) and replays the action through
// the exported filter functions, reported (notify 1) but not recorded again (undo 0). Undo
// finds the filter by its name after the action, redo by its name before it; a parent is found
// by its full name, so it may have been recreated under another ID meanwhile.
#include "tables/layer_filter_undo.h"

#include <drawbase/layer.h>
#include <drawbase/undo.h>

#include <new>
#include <string>

namespace drawbase::tables {

namespace {

struct FilterState {
  bool present = false;
  std::u16string name;
  std::u16string query;
  std::u16string parent;  // full name, empty for none
  WORD flags = 0;
};

std::u16string Text(LONG (*get)(HDRAWING, DWORD, WCHAR*, LONG), HDRAWING d, DWORD id) {
  LONG n = get(d, id, nullptr, 0);
  if (n <= 0) return {};
  std::u16string s(size_t(n) + 1, u'\0');
  get(d, id, s.data(), LONG(s.size()));
  s.resize(size_t(n));
  return s;
}

FilterState Capture(HDRAWING d, DWORD id) {
  FilterState s;
  DWORD parent = 0;
  if (!id || !LayersFilterGetData(d, id, &s.flags, &parent)) return s;
  s.present = true;
  s.name = Text(&LayersFilterGetName, d, id);
  if (const WCHAR* q = LayersFilterGetWildCardPtr(d, id)) s.query = q;
  if (parent) s.parent = Text(&LayersFilterGetFullName, d, parent);
  return s;
}

DWORD FindFilter(HDRAWING d, const FilterState& s) {
  return s.present ? LayersFilterFind(d, s.name.c_str()) : 0;
}

DWORD ParentOf(HDRAWING d, const FilterState& s) {
  return s.parent.empty() ? 0 : LayersFilterFind(d, s.parent.c_str());
}

void Create(HDRAWING d, const FilterState& s) {
  if (s.present) LayersFilterNew(d, s.name.c_str(), s.query.c_str(), s.flags, ParentOf(d, s), 1, 0);
}

void SetData(HDRAWING d, DWORD id, const FilterState& s) {
  if (!id || !s.present) return;
  LayersFilterSetWildCardPtr(d, id, s.query.c_str(), 1, 0);
  LayersFilterSetData(d, id, s.flags, ParentOf(d, s), 1, 0);
}

}  // namespace

class LayerFilterUndo::Sink final : public CUndoNotifySinkBase {
 public:
  Sink(HDRAWING drawing, DWORD kind, DWORD id) : drawing_(drawing), kind_(kind) {
    if (kind != DB_UNDO_SINK_ADDED) before_ = Capture(drawing, id);
  }
  void Complete(DWORD id) {
    if (kind_ != DB_UNDO_SINK_DELETED) after_ = Capture(drawing_, id);
  }
  HRESULT Undo() override {
    switch (kind_) {
      case DB_UNDO_SINK_ADDED:
        if (DWORD id = FindFilter(drawing_, after_)) LayersFilterDispose(drawing_, id, 1, 0);
        break;
      case DB_UNDO_SINK_DELETED: Create(drawing_, before_); break;
      case DB_UNDO_SINK_RENAMED:
        if (DWORD id = FindFilter(drawing_, after_)) LayersFilterSetName(drawing_, id, before_.name.c_str(), 1, 0);
        break;
      case DB_UNDO_SINK_DATA_CHANGED: SetData(drawing_, FindFilter(drawing_, after_), before_); break;
      default: break;
    }
    return 0;
  }
  HRESULT Redo() override {
    switch (kind_) {
      case DB_UNDO_SINK_ADDED: Create(drawing_, after_); break;
      case DB_UNDO_SINK_DELETED:
        if (DWORD id = FindFilter(drawing_, before_)) LayersFilterDispose(drawing_, id, 1, 0);
        break;
      case DB_UNDO_SINK_RENAMED:
        if (DWORD id = FindFilter(drawing_, before_)) LayersFilterSetName(drawing_, id, after_.name.c_str(), 1, 0);
        break;
      case DB_UNDO_SINK_DATA_CHANGED: SetData(drawing_, FindFilter(drawing_, before_), after_); break;
      default: break;
    }
    return 0;
  }

 private:
  HDRAWING drawing_;
  DWORD kind_;
  FilterState before_, after_;
};

LayerFilterUndo::LayerFilterUndo(HDRAWING drawing, DWORD kind, DWORD id, int wanted) {
  if (!wanted || !drawing) return;
  sink_ = new (std::nothrow) Sink(drawing, kind, id);
  if (sink_) sink_->AddRef();
}

LayerFilterUndo::~LayerFilterUndo() {
  if (sink_) sink_->Release();
}

void LayerFilterUndo::Complete(DWORD id) {
  if (sink_) sink_->Complete(id);
}

IUndoNotifySink* LayerFilterUndo::sink() const { return sink_; }

}  // namespace drawbase::tables
