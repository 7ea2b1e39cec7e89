// The DXF filter's entry points (prefix DBDXF, extension "dxf"): reading ASCII files of the
// R12 and R2000-and-later layouts, writing the R2000 layout.
#include "dxf_model.h"

#include <drawbase/automation.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The text of the last failure, for EXPLAIN.
std::string g_error;

int32_t Fail(const dxf::Result& r) {
  g_error = r.text;
  return r.status;
}

// An ASCII DXF file starts with a group code 0 or a comment (999).
bool LooksDxf(std::string_view head) {
  // Binary files are claimed too, so that reading them says why they are refused.
  if (dxf::IsBinary(head)) return true;
  std::size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  return head.substr(i, 2) == "0\r" || head.substr(i, 2) == "0\n" || head.substr(i, 3) == "999";
}

int32_t Check(const char* path, IStream* stream) {
  char head[64] = {};
  uint32_t n = 0;
  if (stream) {
    DbStreamRead(stream, head, sizeof head, &n);
    DbStreamSeek(stream, 0, 0, nullptr);
  } else {
    IStream* in = nullptr;
    if (!path || DbStreamOpenFile(path, &in) != DB_S_OK) return 0;
    DbStreamRead(in, head, sizeof head, &n);
    DbStreamRelease(in);
  }
  return LooksDxf(std::string_view(head, n)) ? 1 : 0;
}

int32_t Read(const char* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing, HAPP app) {
  std::string bytes;
  dxf::Result r = filterio::ReadAll(path, stream, &bytes, "the DXF file");
  if (!r.ok()) return Fail(r);
  auto file = std::make_unique<dxf::File>();
  try {
    r = dxf::Parse(bytes, file.get());
  } catch (const std::bad_alloc&) {
    r = dxf::Result{dxf::kNoMemory, "out of memory reading the DXF file"};
  }
  if (!r.ok()) return Fail(r);
  r = dxf::Apply(*file, graphic, drawing, app);
  if (!r.ok()) return Fail(r);
  dxf::ReportSkipped("reading", file->skipped);
  return 0;
}

int32_t Write(const char* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing, HAPP app) {
  dxf::Result r = filterio::WriteTo(path, stream, [&](IStream* out) { return dxf::Save(graphic, drawing, app, out); });
  return r.ok() ? 0 : Fail(r);
}

}  // namespace

extern "C" {

DRAWBASE_API int32_t FilterInit(DbSafeArray** strings) {
  static const char* const kStrings[] = {"DXF,Drawing exchange file (ASCII DXF),1,50,DBDXF,dxf"};
  return filterio::Register(kStrings, strings);
}

DRAWBASE_API int32_t DBDXFCHECK(const char* path, IStream* stream) { return Check(path, stream); }
DRAWBASE_API int32_t DBDXFREAD(const char* path, IStream* stream, HGRAPHIC g, HDRAWING d, HAPP a, DB_UINT_PTR,
                               int32_t) {
  return Read(path, stream, g, d, a);
}
DRAWBASE_API int32_t DBDXFWRITE(const char* path, IStream* stream, HGRAPHIC g, HDRAWING d, HAPP a, uint32_t) {
  return Write(path, stream, g, d, a);
}
DRAWBASE_API int32_t DBDXFEXPLAIN(int32_t, char* text, uint32_t len) {
  return filterio::Explain(g_error, text, len);
}

}  // extern "C"
