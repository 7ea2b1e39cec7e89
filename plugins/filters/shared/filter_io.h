// What the filter modules share around their formats: the result of a read or write, the
// failure statuses their EXPLAIN puts in words, reading a whole file or stream, and writing a
// path through a temporary file that replaces the target only when whole.
#pragma once

#include <drawbase/automation.h>
#include <drawbase/storage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace filterio {

// Failure statuses of the entry points (negative, as the open and save worker expects).
enum Status : int32_t {
  kCannotOpen = -1,
  kNotThisFormat = -2,
  kDamaged = -3,
  kNewerVersion = -4,
  kCannotWrite = -5,
  kNoMemory = -6,
  kBadTarget = -7,
};

struct Result {
  int32_t status = 0;
  std::string text;
  bool ok() const { return status >= 0; }
};

// Reads a whole stream, or the file at `path` when `stream` is null. `what` names the file in
// the error texts ("the drawing file").
inline Result ReadAll(const char* path, IStream* stream, std::string* bytes, const char* what) {
  IStream* own = nullptr;
  if (!stream) {
    if (!path || DbStreamOpenFile(path, &own) != DB_S_OK)
      return Result{kCannotOpen, std::string("cannot open ") + (path ? path : "(no path)")};
    stream = own;
  }
  uint64_t size = 0;
  DbStreamGetSize(stream, &size);
  Result r;
  try {
    bytes->clear();
    bytes->reserve(std::size_t(std::min<uint64_t>(size, uint64_t(1) << 32)));
    char buf[1 << 16];
    for (;;) {
      uint32_t n = 0;
      HRESULT hr = DbStreamRead(stream, buf, sizeof buf, &n);
      bytes->append(buf, n);
      if (hr == DB_STG_E_READFAULT) {
        r = Result{kCannotOpen, std::string(what) + " cannot be read"};
        break;
      }
      if (n < sizeof buf) break;
    }
  } catch (const std::bad_alloc&) {
    r = Result{kNoMemory, std::string("out of memory reading ") + what};
  }
  DbStreamRelease(own);
  return r;
}

// Writes with `save(stream)` into the caller's stream, or into a new file at `path` that
// replaces the old one only when it is whole (the old file stays on any failure).
template <typename Save>
Result WriteTo(const char* path, IStream* stream, Save save) {
  if (stream) return save(stream);
  IStream* out = nullptr;
  if (!path || !*path || DbStreamCreateFile(path, &out) != DB_S_OK)
    return Result{kCannotWrite, std::string("cannot create ") + (path ? path : "(no path)")};
  Result r = save(out);
  if (r.ok() && DbStreamCommit(out) != DB_S_OK) r = Result{kCannotWrite, ""};
  if (!r.ok()) {
    char why[512] = "";
    DbStreamGetError(out, why, sizeof why);
    if (why[0]) r.text = std::string("cannot write ") + path + ": " + why;
    else if (r.text.empty()) r.text = std::string("cannot write ") + path;
  }
  DbStreamRelease(out);
  return r;
}

// EXPLAIN: the last failure's text, cut to the caller's buffer and always terminated.
inline int32_t Explain(const std::string& error, char* text, uint32_t len) {
  if (text && len) std::snprintf(text, len, "%s", error.c_str());
  return 0;
}

// FilterInit: a new vector of the module's registration strings; their number.
template <std::size_t N>
int32_t Register(const char* const (&texts)[N], DbSafeArray** strings) {
  DbSafeArray* a = DbSafeArrayCreateVector(VT_BSTR, 0, N);
  if (!a) return 0;
  for (std::size_t i = 0; i < N; ++i) {
    std::u16string w(texts[i], texts[i] + std::strlen(texts[i]));
    int32_t index = int32_t(i);
    // The array keeps its own copy of the text.
    BSTR text = DbSysAllocString(w.c_str());
    DbSafeArrayPutElement(a, &index, text);
    DbSysFreeString(text);
  }
  *strings = a;
  return int32_t(N);
}

}  // namespace filterio
