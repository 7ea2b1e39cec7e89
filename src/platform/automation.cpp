// Variant cells, length-prefixed wide strings and one-dimensional safe arrays. Every block
// comes from the library's allocator, so failure injection reaches these paths too.
#include <drawbase/automation.h>

#include "platform/memory.h"
#include "platform/trace.h"

#include <cstring>

using namespace drawbase::platform;

namespace {

// A string block: [uint32 byte length][bytes][two zero bytes].
constexpr std::size_t kPrefix = sizeof(uint32_t);

// A string points just past its 4-byte length, so stepping back reaches both the length and the
// start of the block to free.
uint32_t* Prefix(BSTR text) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

// For the wide text "ab" the length is 4 and the block 4+4+2 = 10 bytes, with block+4 returned;
// the first check keeps length plus six within 32 bits.
BSTR AllocBytes(const void* bytes, uint32_t length) {
  if (length > UINT32_MAX - kPrefix - 2) {
    SetOutOfMemory();
    return nullptr;
  }
  auto* block = static_cast<char*>(Alloc(kPrefix + std::size_t(length) + 2));
  if (!block) return nullptr;
  std::memcpy(block, &length, kPrefix);
  // With no source bytes, the string is zero-filled at the requested length.
  if (bytes)
    std::memcpy(block + kPrefix, bytes, length);
  else
    std::memset(block + kPrefix, 0, length);
  // Two zero bytes terminate the text as a wide string even when the byte length is odd.
  block[kPrefix + length] = 0;
  block[kPrefix + length + 1] = 0;
  return reinterpret_cast<BSTR>(block + kPrefix);
}

// Bytes per element of an array of `vt`, or 0 when arrays of that type are not supported.
uint32_t ElementSize(VARTYPE vt) {
  // VT_VARIANT elements are whole cells, and strings and interfaces are stored as pointers.
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_I8: case VT_UI8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(DbVariant);
    default: return 0;
  }
}

// Types a cell may hold by value.
bool ValidValueType(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  // Array types need a supported element type and no other flag bits: VT_ARRAY|VT_I4 passes, while
  // VT_ARRAY|VT_LPSTR fails because ElementSize gives 0.
  if (vt & VT_ARRAY) return ElementSize(vt & VT_TYPEMASK) != 0 && (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0;
  switch (vt) {
    // The narrow and wide C-string types are valid in a cell but not as array elements.
    case VT_EMPTY: case VT_NULL: case VT_LPSTR: case VT_LPWSTR: return true;
    case VT_VARIANT: return false;  // a variant holds a variant only by reference
    default: return ElementSize(vt) != 0;
  }
}

// Types a cell may hold by reference.
bool ValidRefType(VARTYPE vt) {
  VARTYPE base = vt & ~VT_BYREF;
  if (base & VT_ARRAY) return ValidValueType(base);
  // VT_VOID and VT_VARIANT are accepted only by reference.
  if (base == VT_VOID || base == VT_VARIANT) return true;
  return ElementSize(base) != 0;
}

bool ValidType(VARTYPE vt) { return (vt & VT_BYREF) ? ValidRefType(vt) : ValidValueType(vt); }

// Releases one array element in place.
void ClearElement(VARTYPE vt, void* element) {
  // Only strings, interfaces and variants own anything; plain values need no release.
  switch (vt) {
    case VT_BSTR: {
      BSTR* s = static_cast<BSTR*>(element);
      DbSysFreeString(*s);
      *s = nullptr;
      break;
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
      auto** u = static_cast<IDbUnknown**>(element);
      if (*u) (*u)->Release();
      *u = nullptr;
      break;
    }
    case VT_VARIANT: DbVariantClear(static_cast<DbVariant*>(element)); break;
    default: break;
  }
}

// Copies one element from `from` into the empty (zero-filled) `to`.
HRESULT CopyElement(VARTYPE vt, uint32_t size, const void* from, void* to) {
  // `size` matters only for plain values, which are copied byte for byte; a failed string copy
  // leaves `to` untouched.
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(from);
      BSTR copy = nullptr;
      // A null string copies as null; the length comes from the prefix, so embedded zeros are
      // kept.
      if (s && !(copy = DbSysAllocStringByteLen(reinterpret_cast<const char*>(s), DbSysStringByteLen(s))))
        return DB_E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return DB_S_OK;
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
      IDbUnknown* u = *static_cast<IDbUnknown* const*>(from);
      if (u) u->AddRef();
      *static_cast<IDbUnknown**>(to) = u;
      return DB_S_OK;
    }
    case VT_VARIANT:
      // DbVariantCopy clears its destination first, so the zero-filled slot is initialised as a
      // cell.
      DbVariantInit(static_cast<DbVariant*>(to));
      return DbVariantCopy(static_cast<DbVariant*>(to), static_cast<const DbVariant*>(from));
    default:
      std::memcpy(to, from, size);
      return DB_S_OK;
  }
}

char* ElementAt(const DbSafeArray* a, const int32_t* index) {
  if (!a || !index) return nullptr;
  // Computed in 64 bits so extreme bounds cannot overflow; with lower bound 1 and 5 elements,
  // index 3 gives offset 2, while indexes 0 and 6 give null.
  int64_t offset = int64_t(*index) - a->rgsabound[0].lLbound;
  if (offset < 0 || offset >= int64_t(a->rgsabound[0].cElements)) return nullptr;
  return static_cast<char*>(a->pvData) + std::size_t(offset) * a->cbElements;
}

// Copies the value that a by-reference cell points at into `out` (empty on entry).
HRESULT Dereference(const DbVariant& src, DbVariant& out) {
  VARTYPE base = src.vt & ~VT_BYREF;
  // The copy keeps VT_BYREF|VT_VOID and the same pointer.
  if (base == VT_VOID) {  // an opaque pointer cannot be dereferenced: it travels as it is
    out = src;
    return DB_S_OK;
  }
  if (!src.byref) {
    DB_TRACE("by-reference variant of type 0x%x with a null pointer", unsigned(src.vt));
    return DB_E_INVALIDARG;
  }
  if (base == VT_VARIANT) {
    const DbVariant* inner = src.pvarVal;
    // A variant referring to another by-reference variant is refused rather than followed further.
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return DB_E_INVALIDARG;
    return DbVariantCopy(&out, inner);
  }
  DbVariant value;
  DbVariantInit(&value);
  value.vt = base;
  if (base & VT_ARRAY) {
    // The array pointer is borrowed here; the deep copy below duplicates it.
    value.parray = *src.pparray;
  } else {
    // The pointed-to value's bytes go into the union; ElementSize gives how many.
    std::memcpy(&value.llVal, src.byref, ElementSize(base));
  }
  // `value` borrows what the reference points at; a deep copy makes it our own.
  return DbVariantCopy(&out, &value);
}

}  // namespace

extern "C" {

// ---- strings ------------------------------------------------------------------------------

DRAWBASE_API BSTR DbSysAllocString(const WCHAR* text) {
  // Counts wide units up to the terminator; the byte length is twice that.
  if (!text) return nullptr;
  std::size_t n = 0;
  while (text[n]) ++n;
  // Twice the count must still fit in 32 bits.
  if (n > UINT32_MAX / 2) {
    SetOutOfMemory();
    return nullptr;
  }
  return AllocBytes(text, uint32_t(n * 2));
}

DRAWBASE_API BSTR DbSysAllocStringLen(const WCHAR* text, uint32_t length) {
  // Same limit as DbSysAllocString, since the byte length is length * 2.
  if (length > UINT32_MAX / 2) {
    SetOutOfMemory();
    return nullptr;
  }
  return AllocBytes(text, length * 2);
}

DRAWBASE_API BSTR DbSysAllocStringByteLen(const char* bytes, uint32_t bytes_length) {
  return AllocBytes(bytes, bytes_length);
}

DRAWBASE_API void DbSysFreeString(BSTR text) {
  // Frees the whole block from its prefix, not from the text pointer.
  if (text) Free(Prefix(text));
}

// A null string has length 0; DbSysStringLen halves the byte count, so an odd byte length rounds
// down.
DRAWBASE_API uint32_t DbSysStringByteLen(BSTR text) { return text ? *Prefix(text) : 0; }
DRAWBASE_API uint32_t DbSysStringLen(BSTR text) { return DbSysStringByteLen(text) / 2; }

// ---- variants -----------------------------------------------------------------------------

DRAWBASE_API void DbVariantInit(DbVariant* v) {
  if (v) std::memset(v, 0, sizeof *v);
}

DRAWBASE_API HRESULT DbVariantClear(DbVariant* v) {
  if (!v) return DB_E_INVALIDARG;
  // Unknown types are refused and the cell is left untouched.
  if (!ValidType(v->vt)) {
    DB_TRACE("cannot clear a variant of unknown type 0x%x", unsigned(v->vt));
    return DB_DISP_E_BADVARTYPE;
  }
  // A by-reference cell owns nothing, so it is only zeroed.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      HRESULT hr = DbSafeArrayDestroy(v->parray);
      // A locked array makes the clear fail with the cell unchanged.
      if (hr != DB_S_OK) return hr;
    } else if (v->vt == VT_BSTR) {
      DbSysFreeString(v->bstrVal);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
      v->punkVal->Release();
    }
  }
  // Zero-filling leaves the cell VT_EMPTY.
  std::memset(v, 0, sizeof *v);
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbVariantCopy(DbVariant* dest, const DbVariant* src) {
  if (!dest || !src) return DB_E_INVALIDARG;
  // Copying a cell onto itself changes nothing, though the type is still checked.
  if (dest == src) return ValidType(src->vt) ? DB_S_OK : DB_DISP_E_BADVARTYPE;
  if (!ValidType(src->vt)) {
    DB_TRACE("cannot copy a variant of unknown type 0x%x", unsigned(src->vt));
    return DB_DISP_E_BADVARTYPE;
  }
  // If dest holds a locked array, nothing is copied and dest keeps its value.
  HRESULT hr = DbVariantClear(dest);
  if (hr != DB_S_OK) return hr;
  // A bitwise copy first; owning parts are then replaced by deep copies, and by-reference cells
  // keep the same pointer.
  DbVariant copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      hr = DbSafeArrayCopy(src->parray, &copy.parray);
    } else if (src->vt == VT_BSTR || src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
      // llVal stands for the start of the value union, which CopyElement reads as a string or
      // interface pointer.
      hr = CopyElement(src->vt, 0, &src->llVal, &copy.llVal);
    }
  }
  if (hr != DB_S_OK) return hr;  // dest stays empty
  *dest = copy;
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbVariantCopyInd(DbVariant* dest, const DbVariant* src) {
  if (!dest || !src) return DB_E_INVALIDARG;
  // Cells held by value are copied as they are.
  if (!(src->vt & VT_BYREF)) return DbVariantCopy(dest, src);
  if (!ValidRefType(src->vt)) return DB_DISP_E_BADVARTYPE;
  DbVariant value;
  DbVariantInit(&value);
  HRESULT hr = Dereference(*src, value);
  if (hr != DB_S_OK) return hr;
  // A by-reference source owns nothing, so clearing `dest` (even when it is `src`) loses nothing.
  hr = DbVariantClear(dest);
  if (hr != DB_S_OK) {
    DbVariantClear(&value);
    return hr;
  }
  *dest = value;
  return DB_S_OK;
}

// ---- safe arrays --------------------------------------------------------------------------

DRAWBASE_API DbSafeArray* DbSafeArrayCreateVector(VARTYPE vt, int32_t lower_bound, uint32_t count) {
  // Unsupported element types give null with no error code, which callers report as out of memory.
  uint32_t size = ElementSize(vt);
  if (size == 0) {
    DB_TRACE("no arrays of type 0x%x", unsigned(vt));
    return nullptr;
  }
  auto* a = static_cast<DbSafeArray*>(AllocZero(sizeof(DbSafeArray)));
  if (!a) return nullptr;
  // Zero-filled data means string and interface elements start null, and destroying the array
  // releases nothing.
  a->pvData = AllocZero(std::size_t(count) * size);
  if (!a->pvData) {
    Free(a);
    return nullptr;
  }
  a->cDims = 1;
  a->cbElements = size;
  a->vt = vt;
  a->rgsabound[0].cElements = count;
  a->rgsabound[0].lLbound = lower_bound;
  return a;
}

DRAWBASE_API HRESULT DbSafeArrayDestroy(DbSafeArray* array) {
  if (!array) return DB_S_OK;
  // An array accessed through DbSafeArrayAccessData cannot be destroyed until every access is
  // undone.
  if (array->cLocks) return DB_DISP_E_ARRAYISLOCKED;
  char* data = static_cast<char*>(array->pvData);
  // Each element releases what it owns before the blocks are freed.
  for (uint32_t i = 0; i < array->rgsabound[0].cElements; ++i)
    ClearElement(array->vt, data + std::size_t(i) * array->cbElements);
  Free(array->pvData);
  Free(array);
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbSafeArrayCopy(const DbSafeArray* array, DbSafeArray** copy) {
  if (!copy) return DB_E_INVALIDARG;
  *copy = nullptr;
  if (!array) return DB_S_OK;
  // Same type, lower bound and count, with every element still zero.
  DbSafeArray* a = DbSafeArrayCreateVector(array->vt, array->rgsabound[0].lLbound, array->rgsabound[0].cElements);
  if (!a) return DB_E_OUTOFMEMORY;
  const char* from = static_cast<const char*>(array->pvData);
  char* to = static_cast<char*>(a->pvData);
  for (uint32_t i = 0; i < array->rgsabound[0].cElements; ++i) {
    std::size_t at = std::size_t(i) * array->cbElements;
    HRESULT hr = CopyElement(array->vt, array->cbElements, from + at, to + at);
    if (hr != DB_S_OK) {
      DbSafeArrayDestroy(a);  // elements not yet copied are still zero and release nothing
      return hr;
    }
  }
  *copy = a;
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbSafeArrayAccessData(DbSafeArray* array, void** data) {
  if (!array || !data) return DB_E_INVALIDARG;
  // Each access must be matched by DbSafeArrayUnaccessData before the array can be destroyed.
  ++array->cLocks;
  *data = array->pvData;
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbSafeArrayUnaccessData(DbSafeArray* array) {
  if (!array) return DB_E_INVALIDARG;
  // Unlocking an unlocked array is an error, so the count never wraps.
  if (array->cLocks == 0) return DB_E_UNEXPECTED;
  --array->cLocks;
  return DB_S_OK;
}

DRAWBASE_API uint32_t DbSafeArrayGetDim(const DbSafeArray* array) { return array ? array->cDims : 0; }
DRAWBASE_API uint32_t DbSafeArrayGetElemsize(const DbSafeArray* array) {
  return array ? array->cbElements : 0;
}

DRAWBASE_API HRESULT DbSafeArrayGetLBound(const DbSafeArray* array, uint32_t dim, int32_t* bound) {
  if (!array || !bound) return DB_E_INVALIDARG;
  // Only one-dimensional arrays exist here, so only dimension 1 is valid.
  if (dim != 1) return DB_DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return DB_S_OK;
}

// Computed in 64 bits: lower bound 1 with 5 elements gives 5, and an empty array gives the lower
// bound minus one.
DRAWBASE_API HRESULT DbSafeArrayGetUBound(const DbSafeArray* array, uint32_t dim, int32_t* bound) {
  if (!array || !bound) return DB_E_INVALIDARG;
  if (dim != 1) return DB_DISP_E_BADINDEX;
  *bound = int32_t(int64_t(array->rgsabound[0].lLbound) + int64_t(array->rgsabound[0].cElements) - 1);
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbSafeArrayGetVartype(const DbSafeArray* array, VARTYPE* vt) {
  if (!array || !vt) return DB_E_INVALIDARG;
  *vt = array->vt;
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbSafeArrayPtrOfIndex(DbSafeArray* array, const int32_t* index, void** element) {
  if (!array || !index || !element) return DB_E_INVALIDARG;
  char* at = ElementAt(array, index);
  if (!at) return DB_DISP_E_BADINDEX;
  *element = at;
  return DB_S_OK;
}

DRAWBASE_API HRESULT DbSafeArrayGetElement(const DbSafeArray* array, const int32_t* index, void* value) {
  if (!array || !index || !value) return DB_E_INVALIDARG;
  const char* at = ElementAt(array, index);
  if (!at) return DB_DISP_E_BADINDEX;
  // The caller's cell is taken as uninitialised, whatever the element type.
  return CopyElement(array->vt, array->cbElements, at, value);
}

DRAWBASE_API HRESULT DbSafeArrayPutElement(DbSafeArray* array, const int32_t* index, const void* value) {
  if (!array || !index) return DB_E_INVALIDARG;
  char* at = ElementAt(array, index);
  if (!at) return DB_DISP_E_BADINDEX;
  // Strings and interfaces come as the pointer itself; everything else as a pointer to it.
  const void* from = value;
  if (array->vt == VT_BSTR || array->vt == VT_UNKNOWN || array->vt == VT_DISPATCH) {
    // A string or interface pointer is passed by the address of `value`, so CopyElement reads it
    // like an array slot; a null pointer stores null.
    from = &value;
  } else if (!value) {
    return DB_E_INVALIDARG;
  }
  // The new element is built here first, so a failed copy leaves the old element in place; its
  // size fits the largest element type, a variant.
  alignas(DbVariant) char fresh[sizeof(DbVariant)] = {};
  HRESULT hr = CopyElement(array->vt, array->cbElements, from, fresh);
  if (hr != DB_S_OK) return hr;  // the old element stays
  // The old element is released only once its replacement exists.
  ClearElement(array->vt, at);
  std::memcpy(at, fresh, array->cbElements);
  return DB_S_OK;
}

}  // extern "C"
