// The recording device: keeps every output call with its points (as the caller gave them),
// point counts, pen and raster operation, and draws nothing. Tests compare a caller's output
// with it exactly.
#include "platform/device.h"

#include <drawbase/foundation.h>

#include "platform/memory.h"

#include <algorithm>
#include <new>
#include <vector>

namespace drawbase::platform {
namespace {

// Each call's points and counts are appended to two shared vectors, and its Entry remembers only
// where they start; the lengths come from the call itself (call.points and call.polylines).
class RecordingDevice final : public DbDevice {
 public:
  RecordingDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind) : DbDevice(width, height, dpi, kind) {}

  struct Entry {
    DbDeviceCall call;
    size_t first_point;
    size_t first_count;
  };

  // Clamped so that the count always fits the uint32_t of the C interface below.
  uint32_t size() const { return uint32_t(std::min<size_t>(entries_.size(), UINT32_MAX)); }
  const Entry* at(uint32_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  // The pointer is into the shared vector, so it is valid only until the next Recorded or Clear,
  // either of which may move or drop that storage.
  const POINT* points(const Entry& e) const { return points_.data() + e.first_point; }
  const uint32_t* counts(const Entry& e) const { return counts_.data() + e.first_count; }
  void Clear() {
    entries_.clear();
    points_.clear();
    counts_.clear();
  }

 protected:
  void Recorded(const DbDeviceCall& call, const POINT* points, const uint32_t* counts) override {
    // The offsets are taken before anything is appended, so the catch below can undo a partial
    // append by truncating back to them; a null points or counts pointer appends nothing for that
    // part.
    Entry e{call, points_.size(), counts_.size()};
    try {
      if (points) points_.insert(points_.end(), points, points + call.points);
      if (counts) counts_.insert(counts_.end(), counts, counts + call.polylines);
      entries_.push_back(e);
    } catch (const std::bad_alloc&) {
      // The call is not kept (the record stays consistent); the caller sees result code 1.
      points_.resize(e.first_point);
      counts_.resize(e.first_count);
      SetOutOfMemory();
    }
  }
  void DrawPolyline(const POINT*, int32_t, bool) override {}
  void Fill(int32_t) override {}

 private:
  std::vector<Entry> entries_;
  std::vector<POINT> points_;
  std::vector<uint32_t> counts_;
};

// dynamic_cast gives null for a null dc or any device that is not a recording one, so each
// function below then returns its failure value (0 or -1).
RecordingDevice* AsRecording(HDC dc) { return dynamic_cast<RecordingDevice*>(dc); }

}  // namespace

DbDevice* NewRecordingDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind) {
  auto* device = new (std::nothrow) RecordingDevice(width, height, dpi, kind);
  if (!device) SetOutOfMemory();
  return device;
}

}  // namespace drawbase::platform

using drawbase::platform::AsRecording;

extern "C" {

DRAWBASE_API uint32_t DeviceRecordGetCallCount(HDC dc) {
  auto* r = AsRecording(dc);
  return r ? r->size() : 0;
}

DRAWBASE_API int DeviceRecordGetCall(HDC dc, uint32_t index, DbDeviceCall* call) {
  auto* r = AsRecording(dc);
  const auto* e = r ? r->at(index) : nullptr;
  if (!e || !call) return 0;
  *call = e->call;
  return 1;
}

DRAWBASE_API int32_t DeviceRecordGetPoints(HDC dc, uint32_t index, POINT* points, int32_t size) {
  auto* r = AsRecording(dc);
  const auto* e = r ? r->at(index) : nullptr;
  if (!e) return -1;
  // At most `size` points are copied, but the full count is returned so a caller can see its
  // buffer was short: a call with 10 points and size 4 copies 4 and returns 10.
  if (points && size > 0) std::copy_n(r->points(*e), std::min(size, e->call.points), points);
  return e->call.points;
}

DRAWBASE_API int32_t DeviceRecordGetCounts(HDC dc, uint32_t index, uint32_t* counts, int32_t size) {
  auto* r = AsRecording(dc);
  const auto* e = r ? r->at(index) : nullptr;
  if (!e) return -1;
  // Counts are reported only for the two polyline kinds; for any other kind 0 is returned and
  // nothing is copied.
  int32_t n = e->call.kind == DB_CALL_POLYLINE || e->call.kind == DB_CALL_POLYPOLYLINE ? e->call.polylines : 0;
  if (counts && size > 0) std::copy_n(r->counts(*e), std::min(size, n), counts);
  return n;
}

DRAWBASE_API int DeviceRecordClear(HDC dc) {
  auto* r = AsRecording(dc);
  if (!r) return 0;
  r->Clear();
  return 1;
}

}  // extern "C"
