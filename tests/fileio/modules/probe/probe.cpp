// A filter module for the tests: several formats with different entry points, each call
// written as one line to the file named by DRAWBASE_TEST_FILTER_LOG.
#include <drawbase/automation.h>
#include <drawbase/filter.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The file is opened, appended to and closed on every call, so lines accumulate across module
// loads and the tests may delete the file between checks. With the variable unset, nothing is
// logged.
void Log(const std::string& line) {
  const char* path = std::getenv("DRAWBASE_TEST_FILTER_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Narrow(const WCHAR* w) {
  std::string out;
  // Keeps the low byte of each UTF-16 unit, which is enough for the ASCII paths the tests use; a
  // null pointer gives an empty string.
  for (; w && *w; ++w) out.push_back(char(*w));
  return out;
}

// Adds one graphic under the target so the tests see what a read left.
void AddOne(HGRAPHIC graphic, HDRAWING drawing) {
  // A null graphic falls back to the drawing's model root.
  HGRAPHIC target = graphic ? graphic : DrawingGetModelRoot(drawing);
  HGRAPHIC g = GraphicNewEx(drawing, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  // If the add fails, the new graphic is disposed so it is not leaked.
  if (g && !GraphicAdd(target, g)) GraphicDispose(&g);
}

// Each string holds, comma-separated: name, description, a group value, rank, entry-point prefix
// and extension. The tests expect a leading '*' or '!!' on the description to mark a filter hidden
// or native. The last four strings are each malformed in one way: a name too long, too few fields,
// a prefix with hyphens, and a rank that is no number.
const char* kStrings[] = {
    "Probe Narrow,Narrow probe,1,10,NARROW,prn",
    "Probe Wide,Wide probe,2,20,WIDE,prw",
    "Probe Reject,Reject|probe,1,30,REJ,prw",
    "Probe Hidden,*Hidden probe,1,1,HID,prh",
    "Probe Native,!!Native probe,4,5,NAT,prn",
    "Probe Code,Code four,1,40,CODE,prc",
    "Probe CodeB,Code four b,1,39,CODEB,prc",
    "Probe Fail,Failing writer,1,3,FAIL,prf",
    "Probe Name That Is Much Too Long For Its Field,desc,1,1,LONGN,lng",
    "Missing,fields",
    "Bad Prefix,desc,1,1,not-an-identifier,bad",
    "Bad Rank,desc,1,x,BADR,bad",
};

}  // namespace

extern "C" {

DRAWBASE_API int32_t FilterInit(DbSafeArray** strings) {
  Log("FilterInit");
  // n counts all twelve strings, the four malformed ones included, and it is also the return
  // value.
  const uint32_t n = sizeof kStrings / sizeof *kStrings;
  DbSafeArray* a = DbSafeArrayCreateVector(VT_BSTR, 0, n);
  for (uint32_t i = 0; i < n; ++i) {
    // Widening each char to char16_t is enough, since the strings are ASCII.
    std::u16string w(kStrings[i], kStrings[i] + std::strlen(kStrings[i]));
    int32_t index = int32_t(i);
    BSTR text = DbSysAllocString(w.c_str());  // the array keeps its own copy
    DbSafeArrayPutElement(a, &index, text);
    DbSysFreeString(text);
  }
  *strings = a;
  return int32_t(n);
}

// Narrow: READ fails, READEX2 succeeds.
DRAWBASE_API int32_t NARROWCHECK(const char* path, IStream*) {
  // Logs the call and accepts every file by returning 1.
  Log(std::string("NARROWCHECK ") + path);
  return 1;
}
DRAWBASE_API int32_t NARROWREAD(const char* path, IStream*, HGRAPHIC, HDRAWING, HAPP, DB_UINT_PTR extra, int32_t flag) {
  // Logs extra and flag so the tests can check what the worker passed; returning -1 makes the
  // worker try the next read form.
  Log(std::string("NARROWREAD ") + path + " extra=" + std::to_string(extra) + " flag=" + std::to_string(flag));
  return -1;
}
DRAWBASE_API int32_t NARROWREADEX2(const char* path, IStorage*, IStream*, HGRAPHIC g, HDRAWING d, HAPP, DB_UINT_PTR,
                                   int32_t) {
  Log(std::string("NARROWREADEX2 ") + path);
  // Succeeds after adding one graphic.
  AddOne(g, d);
  return 0;
}
DRAWBASE_API int32_t NARROWWRITE(const char* path, IStream*, HGRAPHIC, HDRAWING, HAPP, uint32_t mode) {
  // The mode is logged unchanged so the test can pin it.
  Log(std::string("NARROWWRITE ") + path + " mode=" + std::to_string(mode));
  return 0;
}

// Wide: READW fails after adding a graphic; no READEX2W/READEX3W; EXPLAIN writes a long text.
DRAWBASE_API int32_t WIDECHECKW(const WCHAR* path, IStream*) {
  Log("WIDECHECKW " + Narrow(path));
  return 1;
}
DRAWBASE_API int32_t WIDEREADW(const WCHAR* path, IStream*, HGRAPHIC g, HDRAWING d, HAPP, DB_UINT_PTR, int32_t) {
  // Adds a graphic and then fails with -5, so the test can check that the worker removes the
  // graphic again.
  Log("WIDEREADW " + Narrow(path));
  AddOne(g, d);
  return -5;
}
DRAWBASE_API int32_t WIDEEXPLAIN(int32_t status, char* text, uint32_t len) {
  Log("WIDEEXPLAIN " + std::to_string(status));
  // The message is over 2000 characters, far longer than any buffer the tests pass; snprintf cuts
  // it to len - 1 characters plus a NUL.
  std::string message = "wide probe failed with " + std::to_string(status) + std::string(2000, '.');
  std::snprintf(text, len, "%s", message.c_str());
  return 0;
}
DRAWBASE_API int32_t WIDEWRITEW(const WCHAR* path, IStream*, HGRAPHIC, HDRAWING, HAPP, uint32_t mode) {
  Log("WIDEWRITEW " + Narrow(path) + " mode=" + std::to_string(mode));
  return 0;
}
DRAWBASE_API int32_t WIDESETUP(HAPP, int32_t forRead) {
  // Logs forRead and returns 7, which AppSetupFilter hands back to its caller.
  Log("WIDESETUP " + std::to_string(forRead));
  return 7;
}
DRAWBASE_API int32_t WIDECHECKVER(uint32_t value, HDRAWING, const WCHAR* path) {
  Log("WIDECHECKVER " + Narrow(path));
  // Returns value plus one, so the caller's value visibly passes through.
  return int32_t(value + 1);
}

// Reject: its check says no.
DRAWBASE_API int32_t REJCHECK(const char* path, IStream*) {
  Log(std::string("REJCHECK ") + path);
  // Returning 0 refuses the file, so REJREAD must never run.
  return 0;
}
DRAWBASE_API int32_t REJREAD(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, DB_UINT_PTR, int32_t) {
  Log("REJREAD");
  return 0;
}

// Hidden and native: readable.
DRAWBASE_API int32_t HIDCHECK(const char*, IStream*) { return 1; }
DRAWBASE_API int32_t HIDREAD(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, DB_UINT_PTR, int32_t) { return 0; }
DRAWBASE_API int32_t NATCHECK(const char*, IStream*) { return 1; }
DRAWBASE_API int32_t NATREAD(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, DB_UINT_PTR, int32_t) {
  // The call is logged so a test can prove this filter was never reached.
  Log("NATREAD");
  return 0;
}
DRAWBASE_API int32_t NATWRITE(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, uint32_t) { return 0; }

// Code: the read sets the result code 4 and explains nothing, which ends the search.
DRAWBASE_API int32_t CODECHECK(const char*, IStream*) { return 1; }
DRAWBASE_API int32_t CODEREAD(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, DB_UINT_PTR, int32_t) {
  Log("CODEREAD");
  // Sets result code 4 before failing, and the worker ends the search on that code.
  DBAPISetResult(4);
  return -1;
}
DRAWBASE_API int32_t CODEEXPLAIN(int32_t, char* text, uint32_t len) {
  // Writes an empty text, which leaves the error blank.
  if (len) text[0] = '\0';
  return 0;
}
DRAWBASE_API int32_t CODEBCHECK(const char*, IStream*) { return 1; }
DRAWBASE_API int32_t CODEBREAD(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, DB_UINT_PTR, int32_t) {
  Log("CODEBREAD");
  return 0;
}

// Fail: writes fail and nothing explains them.
DRAWBASE_API int32_t FAILWRITE(const char*, IStream*, HGRAPHIC, HDRAWING, HAPP, uint32_t) {
  // Fails with -3, and since there is no FAILEXPLAIN the worker must supply its own text.
  Log("FAILWRITE");
  return -3;
}

}  // extern "C"
