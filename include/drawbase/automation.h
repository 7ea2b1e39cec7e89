// Automation types: the variant cell, length-prefixed wide strings, one-dimensional safe
// arrays and reference-counted interfaces. Values of properties and notification parameters
// travel in these types; their layouts and type tags are fixed, since plug-ins read the cells
// byte by byte.
//
// Threads: the functions may run on any thread; a variant, string or array is used from one
// thread at a time. Reference counts of the interfaces are atomic.
#ifndef DRAWBASE_AUTOMATION_H
#define DRAWBASE_AUTOMATION_H

#include <drawbase/types.h>

#ifdef __cplusplus
#include <atomic>
#include <cstring>
#include <utility>
#else
#include <string.h>
#endif

/* ---- type tags -------------------------------------------------------------------------- */

typedef uint16_t VARTYPE;
enum DbVarEnum {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,    /* 64-bit fixed-point currency, kept as a 64-bit integer */
  VT_DATE = 7,  /* a date kept as a double */
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11, /* VARIANT_TRUE (-1) or VARIANT_FALSE (0) in 16 bits */
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,   /* only with VT_BYREF: an opaque pointer that is never dereferenced */
  VT_LPSTR = 30,  /* a borrowed narrow text pointer: copied as the pointer, never released */
  VT_LPWSTR = 31, /* a borrowed wide text pointer: copied as the pointer, never released */
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF
};

typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* Result codes of the automation functions. */
#define DB_E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define DB_DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DB_DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DB_DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DB_DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)

/* ---- strings ---------------------------------------------------------------------------- */

/* A length-prefixed wide string: the pointer addresses the first character; the 32-bit byte
 * length sits in the four bytes before it and a wide terminator follows the text. A null
 * string is the empty string. Allocate with DbSysAllocString*, release with DbSysFreeString. */
typedef WCHAR* BSTR;

/* ---- the variant cell ------------------------------------------------------------------- */

#ifdef __cplusplus
struct IDbUnknown;
struct IDbDispatch;
#else
typedef struct IDbUnknown IDbUnknown;
typedef struct IDbDispatch IDbDispatch;
#endif
struct DbSafeArray;

/* 16 bytes: the type tag, three reserved words, one 8-byte value. */
typedef struct DbVariant {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int32_t intVal;
    uint32_t uintVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    double date;
    int64_t cyVal;
    VARIANT_BOOL boolVal;
    int32_t scode;
    BSTR bstrVal;
    struct IDbUnknown* punkVal;
    struct IDbDispatch* pdispVal;
    struct DbSafeArray* parray;
    char* pszVal;
    WCHAR* pwszVal;
    /* VT_BYREF forms: a pointer to a value of the base type, owned by someone else. */
    int64_t* pllVal;
    uint64_t* pullVal;
    int32_t* plVal;
    uint32_t* pulVal;
    int32_t* pintVal;
    uint32_t* puintVal;
    int16_t* piVal;
    uint16_t* puiVal;
    int8_t* pcVal;
    uint8_t* pbVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    int32_t* pscode;
    BSTR* pbstrVal;
    struct IDbUnknown** ppunkVal;
    struct IDbDispatch** ppdispVal;
    struct DbSafeArray** pparray;
    struct DbVariant* pvarVal;
    void* byref;
  };
} DbVariant;
typedef DbVariant VARIANT;

#ifdef __cplusplus
static_assert(sizeof(DbVariant) == 16, "the variant cell is 16 bytes");
static_assert(offsetof(DbVariant, llVal) == 8, "the variant value sits at offset 8");
#else
_Static_assert(sizeof(DbVariant) == 16, "the variant cell is 16 bytes");
_Static_assert(offsetof(DbVariant, llVal) == 8, "the variant value sits at offset 8");
#endif

/* ---- one-dimensional safe arrays -------------------------------------------------------- */

typedef struct DbSafeArrayBound {
  uint32_t cElements;
  int32_t lLbound;
} DbSafeArrayBound;

/* The descriptor of a one-dimensional array of elements of one type. Elements are plain
 * values, BSTRs (owned), interface pointers (one reference each) or variants (owned). */
typedef struct DbSafeArray {
  uint16_t cDims;       /* always 1 */
  uint16_t fFeatures;   /* reserved, 0 */
  uint32_t cbElements;  /* bytes per element */
  uint32_t cLocks;      /* DbSafeArrayAccessData nesting; a locked array is not destroyed */
  VARTYPE vt;           /* element type */
  uint16_t wReserved;
  void* pvData;         /* cElements * cbElements bytes, zero-filled at creation */
  DbSafeArrayBound rgsabound[1];
} DbSafeArray;
typedef DbSafeArray SAFEARRAY;

DRAWBASE_BEGIN_C

/* Strings. DbSysAllocString copies a terminated text (null gives null); DbSysAllocStringLen
 * copies `length` characters (a null source gives a zero-filled string of that length);
 * DbSysAllocStringByteLen copies `bytes` bytes. Null and result code 1 on allocation failure
 * or a length that cannot be represented. */
DRAWBASE_API BSTR DbSysAllocString(const WCHAR* text);
DRAWBASE_API BSTR DbSysAllocStringLen(const WCHAR* text, uint32_t length);
DRAWBASE_API BSTR DbSysAllocStringByteLen(const char* bytes, uint32_t bytes_length);
DRAWBASE_API void DbSysFreeString(BSTR text);
/* Length in characters (byte length / 2) and in bytes; 0 for null. */
DRAWBASE_API uint32_t DbSysStringLen(BSTR text);
DRAWBASE_API uint32_t DbSysStringByteLen(BSTR text);

/* Variants. Init makes an empty cell. Clear releases what the cell owns (string, interface
 * reference, array) and leaves it empty; by-reference and borrowed-pointer cells own nothing.
 * Copy clears `dest` and makes a deep copy of `src` (a by-reference cell is copied as the
 * same reference); CopyInd does the same but dereferences a by-reference cell into a value of
 * its base type (an opaque VT_BYREF|VT_VOID pointer is copied as it stands). On failure `dest`
 * is left empty. `dest` may equal `src`. */
DRAWBASE_API void DbVariantInit(DbVariant* v);
DRAWBASE_API HRESULT DbVariantClear(DbVariant* v);
DRAWBASE_API HRESULT DbVariantCopy(DbVariant* dest, const DbVariant* src);
DRAWBASE_API HRESULT DbVariantCopyInd(DbVariant* dest, const DbVariant* src);

/* Safe arrays (one dimension). CreateVector gives `count` zero-filled elements of `vt`
 * (numeric kinds, VT_BOOL, VT_ERROR, VT_CY, VT_DATE, VT_BSTR, VT_UNKNOWN, VT_DISPATCH,
 * VT_VARIANT), indexed from `lower_bound`; null on a bad type or allocation failure.
 * Destroy releases the elements and the array (refused while locked). Copy makes a deep copy.
 * AccessData locks the array and gives its data; UnaccessData unlocks it.
 * GetElement copies an element out (strings and variants deep, interfaces with a reference);
 * PutElement copies one in, releasing the old one. For VT_BSTR, VT_UNKNOWN and VT_DISPATCH
 * PutElement takes the string or interface pointer itself; for every other type a pointer to
 * the value. */
DRAWBASE_API DbSafeArray* DbSafeArrayCreateVector(VARTYPE vt, int32_t lower_bound, uint32_t count);
DRAWBASE_API HRESULT DbSafeArrayDestroy(DbSafeArray* array);
DRAWBASE_API HRESULT DbSafeArrayCopy(const DbSafeArray* array, DbSafeArray** copy);
DRAWBASE_API HRESULT DbSafeArrayAccessData(DbSafeArray* array, void** data);
DRAWBASE_API HRESULT DbSafeArrayUnaccessData(DbSafeArray* array);
DRAWBASE_API uint32_t DbSafeArrayGetDim(const DbSafeArray* array);
DRAWBASE_API uint32_t DbSafeArrayGetElemsize(const DbSafeArray* array);
DRAWBASE_API HRESULT DbSafeArrayGetLBound(const DbSafeArray* array, uint32_t dim, int32_t* bound);
DRAWBASE_API HRESULT DbSafeArrayGetUBound(const DbSafeArray* array, uint32_t dim, int32_t* bound);
DRAWBASE_API HRESULT DbSafeArrayGetVartype(const DbSafeArray* array, VARTYPE* vt);
DRAWBASE_API HRESULT DbSafeArrayPtrOfIndex(DbSafeArray* array, const int32_t* index, void** element);
DRAWBASE_API HRESULT DbSafeArrayGetElement(const DbSafeArray* array, const int32_t* index, void* value);
DRAWBASE_API HRESULT DbSafeArrayPutElement(DbSafeArray* array, const int32_t* index, const void* value);

DRAWBASE_END_C

/* Equality of two identifiers. */
static inline int DbIsEqualGuid(const DbGuid* a, const DbGuid* b) {
  return memcmp(a, b, sizeof(DbGuid)) == 0;
}

#ifdef __cplusplus

/* The interface base: QueryInterface, AddRef and Release in this slot order. An object starts
 * with one reference, held by its creator; Release of the last reference destroys it. */
struct IDbUnknown {
  virtual HRESULT QueryInterface(const DbGuid& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDbUnknown() = default;
};

/* Parameters of an IDbDispatch::Invoke: arguments in reverse order, as callers push them. */
struct DbDispParams {
  DbVariant* rgvarg;
  int32_t* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};
enum : uint16_t {
  DB_DISPATCH_METHOD = 1,
  DB_DISPATCH_PROPERTYGET = 2,
  DB_DISPATCH_PROPERTYPUT = 4,
};

/* An automation object: members found by name, then invoked by their dispatch identifier. */
struct IDbDispatch : IDbUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, uint32_t locale, void** info) = 0;
  virtual HRESULT GetIDsOfNames(const DbGuid& iid, WCHAR** names, uint32_t count, uint32_t locale,
                                int32_t* dispids) = 0;
  virtual HRESULT Invoke(int32_t dispid, const DbGuid& iid, uint32_t locale, uint16_t flags,
                         DbDispParams* params, DbVariant* result, void* exception,
                         uint32_t* bad_argument) = 0;

 protected:
  ~IDbDispatch() = default;
};

inline constexpr DbGuid IID_IDbUnknown = {0x00000000, 0x0000, 0x0000,
                                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr DbGuid IID_IDbDispatch = {0x00020400, 0x0000, 0x0000,
                                           {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr DbGuid IID_DbNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool operator==(const DbGuid& a, const DbGuid& b) { return DbIsEqualGuid(&a, &b) != 0; }
inline bool operator!=(const DbGuid& a, const DbGuid& b) { return !(a == b); }

/* A reference-counted implementation of `Interface` (IDbUnknown or an interface derived from
 * it). QueryInterface answers IID_IDbUnknown, `iid` and whatever Answers() adds; the object
 * destroys itself on its last Release. */
template <class Interface>
class DbRefCounted : public Interface {
 public:
  explicit DbRefCounted(const DbGuid& iid = IID_IDbUnknown) : iid_(iid) {}
  DbRefCounted(const DbRefCounted&) = delete;
  DbRefCounted& operator=(const DbRefCounted&) = delete;

  HRESULT QueryInterface(const DbGuid& iid, void** object) override {
    if (!object) return DB_E_POINTER;
    if (iid == IID_IDbUnknown || iid == iid_ || Answers(iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return DB_S_OK;
    }
    *object = nullptr;
    return DB_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  uint32_t References() const { return refs_.load(std::memory_order_relaxed); }

 protected:
  virtual ~DbRefCounted() = default;
  virtual bool Answers(const DbGuid&) const { return false; }

 private:
  std::atomic<uint32_t> refs_{1};
  DbGuid iid_;
};

/* Holds one reference to an interface and releases it when it goes. */
template <class T>
class DbComPtr {
 public:
  DbComPtr() = default;
  DbComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already owns (a creator's first reference).
  static DbComPtr Adopt(T* p) {
    DbComPtr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  explicit DbComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  DbComPtr(const DbComPtr& o) : DbComPtr(o.p_) {}
  DbComPtr(DbComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  DbComPtr& operator=(DbComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~DbComPtr() { Reset(); }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

/* A variant cell that clears itself when it goes. */
class CDbVariant : public DbVariant {
 public:
  CDbVariant() { DbVariantInit(this); }
  ~CDbVariant() { DbVariantClear(this); }
  CDbVariant(const CDbVariant&) = delete;
  CDbVariant& operator=(const CDbVariant&) = delete;
  CDbVariant(CDbVariant&& o) noexcept : DbVariant(o) { DbVariantInit(&o); }
  CDbVariant& operator=(CDbVariant&& o) noexcept {
    if (this != &o) {
      DbVariantClear(this);
      static_cast<DbVariant&>(*this) = o;
      DbVariantInit(&o);
    }
    return *this;
  }
};

#endif /* __cplusplus */

#endif /* DRAWBASE_AUTOMATION_H */
