// The native filter's entry points: the plain file form ("dbd") and the compound-file form
// ("dbs", whose drawing lives in the "Contents" stream and whose group mask says so).
#include "native_format.h"
#include "../shared/filter_text.h"

#include <drawbase/automation.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The text of the last failure, for EXPLAIN (the module stays loaded from the failing call to
// its explanation).
std::string g_error;

// Keeps the failure text in g_error, where the EXPLAIN entry points of both forms read it, and
// hands back the result's status as the call's return value.
int32_t Fail(const native::Result& r) {
  g_error = r.text;
  return r.status;
}

// Returns 1 when the first magic-sized bytes match the native header and 0 otherwise. A given
// stream is rewound to offset 0 after the peek, so a later READ on the same stream starts at the
// header. Without a stream the path is opened, read and released here. A null path or a failed
// open counts as not native.
int32_t Check(const char* path, IStream* stream) {
  char head[sizeof native::kMagic] = {};
  if (stream) {
    uint32_t n = 0;
    DbStreamRead(stream, head, sizeof head, &n);
    DbStreamSeek(stream, 0, 0, nullptr);
    return n == sizeof head && native::LooksNative(std::string_view(head, n)) ? 1 : 0;
  }
  IStream* in = nullptr;
  if (!path || DbStreamOpenFile(path, &in) != DB_S_OK) return 0;
  uint32_t n = 0;
  DbStreamRead(in, head, sizeof head, &n);
  DbStreamRelease(in);
  return n == sizeof head && native::LooksNative(std::string_view(head, n)) ? 1 : 0;
}

// Reads the whole source into memory first, because Load parses and checks every chunk before it
// touches the drawing. Returns 0 on success, or the failing status with its text kept for EXPLAIN.
int32_t Read(const char* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing, HAPP app) {
  std::string bytes;
  native::Result r = filterio::ReadAll(path, stream, &bytes, "the drawing file");
  if (r.ok()) r = native::Load(bytes, graphic, drawing, app);
  return r.ok() ? 0 : Fail(r);
}

// Save writes into whatever stream filterio::WriteTo supplies for the path or the given stream.
// Returns 0 on success.
int32_t Write(const char* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing, HAPP app) {
  native::Result r =
      filterio::WriteTo(path, stream, [&](IStream* out) { return native::Save(graphic, drawing, app, out); });
  return r.ok() ? 0 : Fail(r);
}

// Returns -1 when the file can't be opened, is shorter than the 16-byte header, or lacks the
// magic. Otherwise it returns 1 when the version in header bytes 8 to 11, just after the 8-byte
// magic, is at most kFormatVersion, and 0 when it is newer.
int32_t CheckVersion(const WCHAR* path) {
  std::string p = filtertext::Utf8(path);
  IStream* in = nullptr;
  if (DbStreamOpenFile(p.c_str(), &in) != DB_S_OK) return -1;
  char head[native::kHeaderSize] = {};
  uint32_t n = 0;
  DbStreamRead(in, head, sizeof head, &n);
  DbStreamRelease(in);
  if (n < sizeof head || !native::LooksNative(std::string_view(head, n))) return -1;
  uint32_t version;
  std::memcpy(&version, head + 8, 4);
  return version <= native::kFormatVersion ? 1 : 0;
}

// One registration string per form, handed to filterio::Register by FilterInit. The fifth field
// matches the prefix given to NATIVE_ENTRIES and the last field is the file extension.
const char* const kStrings[] = {
    "Native,!Drawbase drawing,1,100,DBNATIVE,dbd",
    "Native Compound,!Drawbase drawing in a compound file,2147483649,90,DBNATIVESTG,dbs",
};

}  // namespace

// Defines the five exported entry points for one prefix. They drop the parameters the shared
// functions don't use, so both forms run the same code and share one g_error.
#define NATIVE_ENTRIES(P)                                                                                           \
  DRAWBASE_API int32_t P##CHECK(const char* path, IStream* stream) { return Check(path, stream); }                   \
  DRAWBASE_API int32_t P##READ(const char* path, IStream* stream, HGRAPHIC g, HDRAWING d, HAPP a, DB_UINT_PTR,       \
                               int32_t) {                                                                            \
    return Read(path, stream, g, d, a);                                                                              \
  }                                                                                                                  \
  DRAWBASE_API int32_t P##WRITE(const char* path, IStream* stream, HGRAPHIC g, HDRAWING d, HAPP a, uint32_t) {       \
    return Write(path, stream, g, d, a);                                                                             \
  }                                                                                                                  \
  DRAWBASE_API int32_t P##EXPLAIN(int32_t, char* text, uint32_t len) { return filterio::Explain(g_error, text, len); }                  \
  DRAWBASE_API int32_t P##CHECKVER(uint32_t, HDRAWING, const WCHAR* path) { return CheckVersion(path); }

extern "C" {

DRAWBASE_API int32_t FilterInit(DbSafeArray** strings) { return filterio::Register(kStrings, strings); }

// The plain and compound forms get identical entry points and differ only in their exported names.
NATIVE_ENTRIES(DBNATIVE)
NATIVE_ENTRIES(DBNATIVESTG)

}  // extern "C"
