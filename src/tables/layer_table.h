// The layer table and the layer-set table of a drawing: their classes over the table
// framework, the layer record's normalisation, and the pieces the layer files share.
#pragma once

#include <drawbase/layer.h>
#include <drawbase/layerset.h>

#include "tables/table_base.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drawbase::tables {

// Stores colour, type and width as every layer writer does: special colour codes (-256 .. -1)
// as 0, special line style IDs (0, -1, -2, -3) as 1, widths -2, -3, -4 and HUGE_VAL as 0.
LONG NormalColor(LONG color);
DWORD NormalType(DWORD type);
double NormalWidth(double width);
void Normalise(LayerStruct* r);
// Visible and not frozen.
inline bool Shown(const LayerStruct& r) {
  return (r.flags & DB_LAYER_VISIBLE) && !(r.flags & DB_LAYER_FROZEN);
}

// The drawing's layer table: every change is announced (see layer.h), a deleted layer leaves
// every layer set first, and layer 1 stays while other layers remain.
class CLyrTable final : public CTableV3 {
 public:
  explicit CLyrTable(std::u16string_view name);
  int EntryDelete(DWORD id, BOOL dispose_data) override;
  DWORD EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) override;
  DWORD EntrySetName(DWORD id, const WCHAR* name) override;
  DWORD EntryNewTyped(const WCHAR* name, BOOL is_variant, void* data, DWORD size) override;

  // True when changes are announced now.
  bool Announcing(DWORD id);
  LayerStruct* Record(DWORD id);
};

// The drawing's layer-set table with its hidden-layer cache.
class CLSetTable final : public CTableV3 {
 public:
  explicit CLSetTable(std::u16string_view name);
  ~CLSetTable() override;
  int EntryDelete(DWORD id, BOOL dispose_data) override;
  DWORD EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) override;
  DWORD EntrySetName(DWORD id, const WCHAR* name) override;
  DWORD EntryNewTyped(const WCHAR* name, BOOL is_variant, void* data, DWORD size) override;

  // The cached hidden layers of a set (rebuilt first when layers changed since), or null.
  const DWORD* Hidden(DWORD set);
  // A layer's display fields changed: every cached array is rebuilt when next asked for.
  void LayersChanged() { stale_ = true; }

 private:
  void Rebuild(DWORD set);
  void Drop(DWORD set);
  std::unordered_map<DWORD, std::vector<DWORD>> hidden_;
  bool stale_ = false;
};

// The tables of a drawing (null when the drawing has none).
CLyrTable* LayerTableOf(HDRAWING drawing);
CLyrTable* LayerTableOf(HTABLE table);
CLSetTable* LayerSetTableOf(HDRAWING drawing);
CLSetTable* LayerSetTableOf(HTABLE table);

// Makes the drawing's two tables ("<prefix>_Layers_", "<prefix>_LayerSets_"), registered in the
// process's table list; null when memory runs out.
HTABLE NewLayerTable(HDRAWING drawing, const char* prefix);
HTABLE NewLayerSetTable(HDRAWING drawing, const char* prefix);

// Announces that layer `id` changed from `before` to its current record (5 NFE_TBL_PROP_CHANGE,
// and 4 first when `before_change`), and refreshes the layer sets' caches when its display
// fields changed. Nothing is sent when the records are equal.
void LayerChanged(CLyrTable* t, DWORD id, const LayerStruct& before, bool before_change);

// Moves a layer's blueprint-style reference from `from` to `to` (nothing when equal).
void MoveBlueprintRef(HDRAWING drawing, LONG from, LONG to);

// Adds a new layer or overwrites the same-named one; see LayerNew.
DWORD DefineLayer(HDRAWING drawing, std::u16string_view name, const LayerStruct& record);

// Loads the records of `section` into the layer table; the number of records, or -1 with
// `missing` telling a section the profile does not have from one that cannot be read.
LONG LoadLayerSection(HTABLE table, HPROFILE profile, const char* section, bool* missing);

// Disposes the drawing's layer filters and layer property override sets.
void DisposeLayerSatellites(HDRAWING drawing);

// The reserved name of layer 0 ("UNDEFINED").
const std::u16string& UndefinedLayerName();

}  // namespace drawbase::tables
