// The notification parameter cell: its constructors, the copy rule, and the counted graphic
// reference that tells the graphic module a notification still names a graphic.
#include <drawbase/dbnfapi.h>
#include <drawbase/graphic.h>

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "geometry/matrix_math.h"
#include "notify/param_ops.h"
#include "platform/boundary.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <atomic>
#include <cstring>
#include <new>

namespace drawbase::notify {

namespace {
// Notifications start switched on (1) until DBAPISetGlobalNotify stores another value.
std::atomic<int> g_global_notify{1};
std::atomic<bool> g_counts_suspended{false};

// Only the low byte of `counted` matters. For example, counted = 0x100 gives 0, so the cell is
// treated as uncounted and null is returned.
GraphicStruct* CountedGraphic(const DbnfParam& p) {
  if ((p.counted & 0xFF) == 0 || p.var.vt != DBNF_VT_OBJECT) return nullptr;
  return static_cast<GraphicStruct*>(p.var.byref);
}

// A 16-double array or a byte copy in a one-dimensional array; null on failure.
SAFEARRAY* NewArray(VARTYPE vt, const void* data, size_t count, size_t element) {
  SAFEARRAY* array = DbSafeArrayCreateVector(vt, 0, static_cast<uint32_t>(count));
  if (!array) {
    platform::SetOutOfMemory();
    return nullptr;
  }
  // With null data the array keeps its fresh contents.
  if (count && data) std::memcpy(array->pvData, data, count * element);
  return array;
}

// Null text gives a VT_BSTR cell with a null string. A failed allocation also ends that way, after
// recording out-of-memory.
void SetText(DbnfParam* p, const WCHAR* text, size_t length) {
  p->var.vt = VT_BSTR;
  p->var.bstrVal = nullptr;
  if (!text) return;
  p->var.bstrVal = DbSysAllocStringLen(text, static_cast<uint32_t>(length));
  if (!p->var.bstrVal) platform::SetOutOfMemory();
}
}  // namespace

int GlobalNotifyFlag() { return g_global_notify.load(std::memory_order_relaxed); }
void SetGlobalNotifyFlag(int flag) { g_global_notify.store(flag, std::memory_order_relaxed); }

// Without the graphic module's side of the seam the count is kept in the record's own field.
void AddGraphicRef(GraphicStruct* graphic) {
  // The graphic module's hook takes over when present. Otherwise the record's own field saturates
  // at 0xFFFF, so references beyond that are not counted.
  if (auto* add = seam::Peers<seam::GraphicReversal>().add_ref) return add(graphic);
  if (graphic->flags & DB_GRF_COSMETIC) DB_TRACE("Cosmetic graphic shouldn't be passed into notify");
  if (graphic->notify_refs < 0xFFFF) ++graphic->notify_refs;
}

int ReleaseGraphicRef(GraphicStruct* graphic) {
  if (auto* release = seam::Peers<seam::GraphicReversal>().release) return release(graphic);
  // A count already at 0 returns 0, and ClearParam then traces the mismatch.
  if (graphic->notify_refs == 0) return 0;
  --graphic->notify_refs;
  return 1;
}

void CopyParam(DbnfParam* dst, const DbnfParam* src) {
  // The destination is reset first, so a null source yields an empty, uncounted cell.
  DbVariantInit(&dst->var);
  dst->counted = 0;
  dst->reserved = 0;
  if (!src) return;
  // Object cells are copied bitwise, so both cells share the pointer. A counted graphic gains a
  // reference below instead.
  if (src->var.vt == DBNF_VT_OBJECT) {
    dst->var = src->var;
  } else if (src->var.vt == (VT_BYREF | VT_BOOL)) {
    // A failed copy leaves an empty variant, but `counted` is still copied. CountedGraphic then
    // ignores it because the type is no longer the object type.
    if (DbVariantCopy(&dst->var, &src->var) != DB_S_OK) DbVariantInit(&dst->var);
  } else if (DbVariantCopyInd(&dst->var, &src->var) != DB_S_OK) {
    DB_TRACE("notification parameter of type 0x%x could not be copied", unsigned(src->var.vt));
    DbVariantInit(&dst->var);
  }
  dst->counted = src->counted;
  if (GraphicStruct* graphic = CountedGraphic(*dst)) AddGraphicRef(graphic);
}

void SuspendGraphicCounts(bool suspended) { g_counts_suspended.store(suspended); }

void ClearParam(DbnfParam* p) {
  GraphicStruct* graphic = CountedGraphic(*p);
  // While counts are suspended, the reference is left alone but the cell is still emptied.
  if (graphic && !g_counts_suspended.load(std::memory_order_relaxed)) {
    if (!ReleaseGraphicRef(graphic)) DB_TRACE("Wrong DBNF referecence count");
  }
  p->counted = 0;
  // Object cells do not own their pointer, so only other types are cleared.
  if (p->var.vt != DBNF_VT_OBJECT) DbVariantClear(&p->var);
  DbVariantInit(&p->var);
}

}  // namespace drawbase::notify

using namespace drawbase;

DbnfParam::DbnfParam() : counted(0), reserved(0) { DbVariantInit(&var); }

// A plain object pointer is never counted; only the HGRAPHIC constructor counts.
DbnfParam::DbnfParam(const void* object) : DbnfParam() {
  var.vt = DBNF_VT_OBJECT;
  var.byref = const_cast<void*>(object);
}

DbnfParam::DbnfParam(HGRAPHIC graphic) : DbnfParam() {
  var.vt = DBNF_VT_OBJECT;
  var.byref = graphic;
  // A null graphic stays uncounted, so ClearParam never releases a null pointer.
  if (graphic) {
    counted = 1;
    notify::AddGraphicRef(graphic);
  }
}

DbnfParam::DbnfParam(IDbUnknown* sink) : DbnfParam() {
  var.vt = VT_UNKNOWN;
  var.punkVal = sink;
  if (sink) sink->AddRef();
}

DbnfParam::DbnfParam(DWORD value) : DbnfParam() {
  var.vt = VT_UI4;
  var.ulVal = value;
}

// Negative values wrap: -1 is stored as 0xFFFFFFFF.
DbnfParam::DbnfParam(int value) : DbnfParam(static_cast<DWORD>(value)) {}

DbnfParam::DbnfParam(double value) : DbnfParam() {
  var.vt = VT_R8;
  var.dblVal = value;
}

DbnfParam::DbnfParam(DbnfMatrix matrix) : DbnfParam() {
  // Null values give the identity matrix of 16 doubles.
  SAFEARRAY* array = notify::NewArray(
      VT_R8, matrix.values ? matrix.values : geometry::kIdentity, 16, sizeof(double));
  if (!array) return;
  var.vt = DBNF_VT_MATRIX;
  var.parray = array;
}

DbnfParam::DbnfParam(const char* text) : DbnfParam() {
  if (!text) {
    var.vt = VT_BSTR;
    return;
  }
  // If conversion or allocation fails, the cell still ends as a text cell.
  const bool done = platform::GuardedRun([&] {
    std::u16string wide = platform::Utf8ToUtf16(text);
    notify::SetText(this, wide.data(), wide.size());
  });
  if (!done) var.vt = VT_BSTR;
}

DbnfParam::DbnfParam(const WCHAR* text) : DbnfParam() {
  notify::SetText(this, text, text ? platform::WideLength(text) : 0);
}

DbnfParam::DbnfParam(DbnfBytes bytes) : DbnfParam() {
  // A null block gives a zero-length array whatever its size.
  SAFEARRAY* array = notify::NewArray(VT_UI1, bytes.block, bytes.block ? bytes.size : 0, 1);
  if (!array) return;
  var.vt = DBNF_VT_BYTES;
  var.parray = array;
}

DbnfParam::DbnfParam(const VARIANT& value) : DbnfParam() {
  if (DbVariantCopy(&var, &value) != DB_S_OK) DbVariantInit(&var);
}

DbnfParam::DbnfParam(const DbnfParam& other) { notify::CopyParam(this, &other); }

DbnfParam& DbnfParam::operator=(const DbnfParam& other) {
  if (this != &other) {
    // The copy is made before this cell is cleared. With a counted graphic, the copy adds a
    // reference and ClearParam drops the old one. The copy is then emptied, so its destructor
    // releases nothing that this cell now owns.
    DbnfParam copy(other);
    notify::ClearParam(this);
    std::memcpy(static_cast<void*>(this), &copy, sizeof copy);
    DbVariantInit(&copy.var);
    copy.counted = 0;
  }
  return *this;
}

// This releases the counted graphic reference and any variant the cell owns.
DbnfParam::~DbnfParam() { notify::ClearParam(this); }
