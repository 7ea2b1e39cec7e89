// Opening, saving and previewing through the filters: one worker tries the candidate filters
// of a file in order until one succeeds, and the structured-storage forms wrap it.
#include "app/app_state.h"
#include "app/resources.h"
#include "fileio/filters.h"
#include "fileio/storage_internal.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/maps.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace drawbase::fileio {

namespace {

// Resource ids looked up through app::ResourceText; the string passed beside each id at the call
// sites is the default text when the resource supplies none.
constexpr uint32_t kErrConverter = 28736;
constexpr uint32_t kErrRoot = 28737;
constexpr uint32_t kErrStream = 28738;
constexpr uint32_t kErrNoFilter = 28740;
// A filter's explanation is written into a buffer of the library's own first.
constexpr uint32_t kExplainSize = 1024;

// One open or save request as Run and the filter entry points see it. MakeJob fills the handles
// and the caller's values, and SetPaths fills both path forms so they name the same file. The
// storage and stream are borrowed from the caller or from the storage wrappers below, and Job
// releases neither.
struct Job {
  bool read = true;
  HGRAPHIC graphic = nullptr;
  HDRAWING drawing = nullptr;
  HAPP app = nullptr;
  std::string path8;
  std::u16string path16;
  IStorage* storage = nullptr;
  IStream* stream = nullptr;
  // The caller's error buffer, possibly null; only SetError writes to it, and Run clears it first.
  char* error_text = nullptr;
  uint32_t error_len = 0;
  // Passed to Candidates and to the filter entries; Run sets bit 0x1 when neither of the two low
  // bits is set.
  uint32_t flags = 0;
  // Used only to choose the candidates.
  DB_UINT_PTR value = 0;
  // Passed only to the read entries.
  DB_UINT_PTR extra = 0;
  // Set only for saves; passed to Candidates and to the WRITEEX3 forms.
  const char* description = nullptr;
};

// Copies what fits of `text` to the caller's buffer, always terminated; a null buffer or a
// length of 0 is never touched.
void SetError(const Job& job, const std::string& text) {
  if (!job.error_text || job.error_len == 0) return;
  // At most error_len - 1 bytes are copied, as counted by platform::Utf8PrefixLength, which leaves
  // room for the terminator. For example, with error_len 8 the buffer gets at most 7 bytes and
  // then '\0'.
  std::size_t n = platform::Utf8PrefixLength(text, job.error_len - 1);
  std::memcpy(job.error_text, text.data(), n);
  job.error_text[n] = '\0';
}

// Run empties these four named maps before trying the candidates and again afterwards. Each filter
// therefore starts with them empty, and the caller gets them back empty whether the read or write
// worked or not.
void EmptyRegulatingMaps(HDRAWING drawing) {
  for (const char* name : {"Regulating_Map", "Vertex_Regulating_Map", "Blocks_Regulating_Map",
                           "PrintSpaces_Regulating_Map"})
    if (CZrwMap* map = DrawingGetNamedMap(drawing, name)) map->RemoveAll(0);
}

// Sends one drawing notification with the drawing as its only parameter. It is used before each
// candidate's read or write and once after a success.
void Announce(HDRAWING drawing, uint32_t code) {
  DbnfParam d(static_cast<const void*>(drawing));
  NotifyEngineNotify(0, __FILE__, __LINE__, code, 0, 1, &d);
}

// The roots keep their root flag through a read or write; one that lost it gets it back.
void RestoreRootFlags(HDRAWING drawing, bool read) {
  // Each root is paired with the trace text for an open and the one for a save.
  struct {
    GraphicStruct* root;
    const char* open;
    const char* save;
  } roots[] = {{DrawingGetModelRoot(drawing), "Model Root lost GF_ROOT Flag while open!",
                "Model Root lost GF_ROOT Flag while save!"},
               {DrawingGetPaperRoot(drawing), "Paper Root lost GF_ROOT Flag while open!",
                "Paper Root lost GF_ROOT Flag while save!"}};
  for (auto& r : roots) {
    // A missing root, or one that still carries DB_GRF_ROOT, is left alone.
    if (!r.root || (r.root->flags & DB_GRF_ROOT)) continue;
    r.root->flags |= DB_GRF_ROOT;
    DB_TRACE("%s", read ? r.open : r.save);
  }
}

// The graphics a read adds to: the target graphic, or the drawing's roots.
std::vector<HGRAPHIC> ReadTargets(const Job& job) {
  // An explicit target graphic is the only target.
  if (job.graphic) return {job.graphic};
  // Without one, the targets are the model root and the paper root, either of which may be absent.
  std::vector<HGRAPHIC> out;
  if (HGRAPHIC m = DrawingGetModelRoot(job.drawing)) out.push_back(m);
  if (HGRAPHIC p = DrawingGetPaperRoot(job.drawing)) out.push_back(p);
  return out;
}

// What a candidate found under the targets before it read; after a failed read every child it
// added there is disposed, so the next candidate starts from the drawing as it was.
struct ChildSnapshot {
  // For each target, the set of its children that existed before the read.
  std::vector<std::pair<HGRAPHIC, std::unordered_set<HGRAPHIC>>> targets;

  explicit ChildSnapshot(const std::vector<HGRAPHIC>& graphics) {
    for (HGRAPHIC g : graphics) {
      std::unordered_set<HGRAPHIC> children;
      DB_UINT_PTR pos = 0;
      // The walk uses DB_GRF_MASK_ALL so every child is recorded, not just some kinds.
      for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
        children.insert(c);
      targets.emplace_back(g, std::move(children));
    }
  }
  void DisposeAdded(HDRAWING drawing) const {
    std::vector<HGRAPHIC> roots = {DrawingGetModelRoot(drawing), DrawingGetPaperRoot(drawing)};
    for (const auto& [g, before] : targets) {
      // The new children are collected first, so the walk over pos is finished before any child is
      // removed.
      std::vector<HGRAPHIC> added;
      DB_UINT_PTR pos = 0;
      for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
        if (!before.count(c)) added.push_back(c);
      for (HGRAPHIC c : added) {
        // Each added child is first removed from its parent and then disposed.
        GraphicDelete(g, c);
        GraphicDispose(&c);
      }
      if (!added.empty()) DB_TRACE("a failed read left %zu graphics; they were disposed", added.size());
    }
  }
};

// One candidate's attempt: kind 0 modules only.
struct Attempt {
  // loaded means the module was loaded. rejected means its check entry returned 0 or it had none.
  // explained means a non-empty failure text was written. status is the last read or write result,
  // and stays -1 if no entry ran.
  bool loaded = false;
  bool rejected = false;
  bool explained = false;
  int32_t status = -1;
};

template <typename P>
P EntryOf(const platform::Module& m, const std::string& name) {
  // Yields null when the module does not export the name; every caller tests the result.
  return reinterpret_cast<P>(m.Entry(name.c_str()));
}

void Rewind(IStream* stream) {
  // Moves the stream back to offset 0 from its start before each check and read call. Each entry
  // then sees the whole stream, whatever an earlier entry consumed. A null stream is skipped.
  if (stream) stream->impl->Seek(0, 0, nullptr);
}

// READ, then READEX2 on a negative result (or none), then READEX3: in the narrow forms with a
// UTF-8 path, or in the wide ones (suffix "W") with a UTF-16 path.
template <typename Read, typename Ex2, typename Ex3, typename Path>
int32_t ReadChain(const platform::Module& m, const std::string& prefix, const char* w, Path path, const Job& job,
                  IStream* stream) {
  // The read entries get 1 as their last argument when bit 0x4 of the flags is set, and 0
  // otherwise.
  int32_t read_flag = (job.flags & 0x4) ? 1 : 0;
  int32_t status = -1;
  bool any = false;
  // Each later form runs only while status is still negative. For example, if READ returns -3,
  // READEX2 is absent and READEX3 returns 0, the result is 0.
  if (auto f = EntryOf<Read>(m, prefix + "READ" + w)) {
    Rewind(stream);
    status = f(path, stream, job.graphic, job.drawing, job.app, job.extra, read_flag);
    any = true;
  }
  if (status < 0)
    if (auto f = EntryOf<Ex2>(m, prefix + "READEX2" + w)) {
      Rewind(stream);
      status = f(path, job.storage, stream, job.graphic, job.drawing, job.app, job.extra, read_flag);
      any = true;
    }
  if (status < 0)
    if (auto f = EntryOf<Ex3>(m, prefix + "READEX3" + w)) {
      Rewind(stream);
      status = f(path, job.flags, job.storage, stream, job.graphic, job.drawing, job.app, job.extra, read_flag);
      any = true;
    }
  // When no form exists, status stays -1 and the attempt counts as a failure.
  if (!any) DB_TRACE("filter module '%s' has no read entry for prefix %s", m.path().c_str(), prefix.c_str());
  return status;
}

int32_t CallRead(const platform::Module& m, const std::string& prefix, bool wide, const Job& job,
                 IStream* stream) {
  // TryModule sets wide from whether CHECKW is exported, so the check and the read use the same
  // path form.
  if (wide)
    return ReadChain<DbFilterReadWProc, DbFilterReadEx2WProc, DbFilterReadEx3WProc>(m, prefix, "W",
                                                                                    job.path16.c_str(), job, stream);
  return ReadChain<DbFilterReadProc, DbFilterReadEx2Proc, DbFilterReadEx3Proc>(m, prefix, "", job.path8.c_str(), job,
                                                                               stream);
}

int32_t CallWrite(const platform::Module& m, const std::string& prefix, const Job& job, IStream* stream) {
  // Bit 0x4 of the flags chooses 4 or 1, and bit 0x8 adds the high bit. For example, flags 0xC
  // give 0x80000004, and flags 0x1 give 1.
  uint32_t mode = ((job.flags & 0x4) ? 4u : 1u) | ((job.flags & 0x8) ? 0x80000000u : 0u);
  const char* p8 = job.path8.c_str();
  const char16_t* p16 = job.path16.c_str();
  int32_t status = -1;
  bool any = false;
  // At each level the wide entry is used if it is exported, and the narrow one only if it is not.
  // The stream is passed without rewinding.
  if (auto w = EntryOf<DbFilterWriteWProc>(m, prefix + "WRITEW")) {
    status = w(p16, stream, job.graphic, job.drawing, job.app, mode);
    any = true;
  } else if (auto n = EntryOf<DbFilterWriteProc>(m, prefix + "WRITE")) {
    status = n(p8, stream, job.graphic, job.drawing, job.app, mode);
    any = true;
  }
  // The EX2 and EX3 levels are tried only while the previous level left a negative status.
  if (status < 0) {
    if (auto w = EntryOf<DbFilterWriteEx2WProc>(m, prefix + "WRITEEX2W")) {
      status = w(p16, job.storage, stream, job.graphic, job.drawing, job.app, mode);
      any = true;
    } else if (auto n = EntryOf<DbFilterWriteEx2Proc>(m, prefix + "WRITEEX2")) {
      status = n(p8, job.storage, stream, job.graphic, job.drawing, job.app, mode);
      any = true;
    }
  }
  if (status < 0) {
    if (auto w = EntryOf<DbFilterWriteEx3WProc>(m, prefix + "WRITEEX3W")) {
      status = w(p16, job.flags, job.description, job.storage, stream, job.graphic, job.drawing, job.app, mode);
      any = true;
    } else if (auto n = EntryOf<DbFilterWriteEx3Proc>(m, prefix + "WRITEEX3")) {
      status = n(p8, job.flags, job.description, job.storage, stream, job.graphic, job.drawing, job.app, mode);
      any = true;
    }
  }
  if (!any) DB_TRACE("filter module '%s' has no write entry for prefix %s", m.path().c_str(), prefix.c_str());
  return status;
}

Attempt TryModule(const DbFilterDescriptor* d, Job& job) {
  Attempt a;
  platform::Module module;
  // A module that fails to load yields loaded false and rejected false. Run then clears its
  // last_rejected and moves on.
  if (!module.Load(std::string(DescriptorPath(d)))) return a;  // skipped without an error text
  a.loaded = true;
  std::string prefix = d->prefix;
  bool wide = true;
  if (job.read) {
    // CHECKW is preferred; CHECK is looked up only when CHECKW is absent. A save skips the check
    // entirely.
    auto check_w = EntryOf<DbFilterCheckWProc>(module, prefix + "CHECKW");
    auto check = check_w ? nullptr : EntryOf<DbFilterCheckProc>(module, prefix + "CHECK");
    wide = check_w != nullptr;
    Rewind(job.stream);
    // A module with neither check entry gets 0 here, so for a read it is treated as rejecting the
    // file.
    int32_t belongs = check_w ? check_w(job.path16.c_str(), job.stream)
                      : check ? check(job.path8.c_str(), job.stream)
                              : 0;
    if (!belongs) {
      a.rejected = true;
      return a;
    }
  }
  if (auto notify = EntryOf<DbFilterIsNotifyProc>(module, prefix + "ISNOTIFY")) notify(1);
  // The before-notification is sent for every candidate that gets past the check. One request can
  // therefore announce several times if candidates fail.
  Announce(job.drawing, job.read ? NFE_DWG_BEFOREOPEN : NFE_DWG_BEFORESAVE);
  if (job.read) {
    // The snapshot is taken only for reads. After a negative status, the children the filter added
    // are disposed, so the next candidate sees the drawing unchanged.
    ChildSnapshot before(ReadTargets(job));
    a.status = CallRead(module, prefix, wide, job, job.stream);
    if (a.status < 0) before.DisposeAdded(job.drawing);
  } else {
    a.status = CallWrite(module, prefix, job, job.stream);
  }
  if (a.status >= 0) return a;

  // The filter's own words for the failure, written into a private buffer first.
  char text[kExplainSize] = {};
  // The explanation goes into a local buffer of kExplainSize bytes, and the last byte is forced to
  // '\0' in case the filter filled the buffer.
  if (auto explain = EntryOf<DbFilterExplainProc>(module, prefix + "EXPLAIN")) {
    explain(a.status, text, kExplainSize);
    text[kExplainSize - 1] = '\0';
  } else {
    // Without an EXPLAIN entry, the resource text or its default is used instead.
    std::string fallback = app::ResourceText(kErrConverter, "Converter DLL is corrupted or invalid");
    std::snprintf(text, sizeof text, "%s", fallback.c_str());
  }
  // Only a non-empty text counts as explained, and an explained failure makes Run stop at this
  // candidate.
  if (text[0]) {
    a.explained = true;
    SetError(job, text);
  }
  return a;
}

int Run(Job& job) {
  // The buffer is cleared first, so a success leaves an empty text.
  if (job.error_text && job.error_len) job.error_text[0] = '\0';
  // LiveDrawing checks the handle; an unknown drawing ends the request with the root error text.
  job.drawing = app::LiveDrawing(job.drawing);
  if (!job.drawing) {
    SetError(job, app::ResourceText(kErrRoot, "Root graphic is invalid"));
    return 0;
  }
  // An unknown application handle is replaced by the drawing's own application.
  if (!app::LiveApp(job.app)) job.app = DrawingGetApp(job.drawing);
  HTABLE table = FilterTable(job.app);
  // Saving writes a tree of this drawing; reading fills one of its trees (or its roots).
  if ((!job.read && !job.graphic) || (job.graphic && GraphicGetDrawing(job.graphic) != job.drawing)) {
    SetError(job, app::ResourceText(kErrRoot, "Root graphic is invalid"));
    return 0;
  }
  // For example, flags 0x4 become 0x5, while flags 0x2 are left unchanged.
  if (!(job.flags & 0x3)) job.flags |= 0x1;
  // Without a filter table, the candidate list is empty.
  std::vector<uint32_t> ids = table ? Candidates(table, job.read, job.path8, job.flags, job.value, job.description)
                                    : std::vector<uint32_t>();

  // The result code pending on entry is saved here. When it is non-zero it is set again at the
  // end, after the DBAPIResult calls made around each candidate.
  uint16_t pending = DBAPIResult(1);
  EmptyRegulatingMaps(job.drawing);
  // last_rejected starts true only for an empty list, so having no candidates at all reports the
  // no-match text.
  bool done = false, last_rejected = ids.empty(), explained = false;
  for (uint32_t id : ids) {
    const DbFilterDescriptor* d = FilterAt(table, id);
    if (!d) continue;
    DBAPIResult(1);
    Attempt a;
    // Only module filters are tried. Any other kind leaves a default Attempt (not loaded, not
    // rejected), and the loop goes on to the next candidate.
    if (d->kind == DB_FILTER_KIND_MODULE) {
      a = TryModule(d, job);
    } else {
      DB_TRACE("filter \"%s\": automation and managed filters are not available here",
               FilterName(table, id).c_str());
    }
    if (a.loaded && a.status >= 0) {
      done = true;
      break;
    }
    // Only the last candidate counts. For example, if A rejects the file and B then fails to load,
    // last_rejected ends false and no no-match text is set.
    last_rejected = a.rejected;
    // A failure that came with an explanation ends the search, and later candidates are not tried.
    if (a.explained) {
      explained = true;
      break;
    }
    // A result code of 4 after a candidate also ends the search.
    if (DBAPIResult(1) == 4) break;
  }
  // The no-match text is written only when nothing succeeded, the last candidate rejected the
  // file, and no filter explained a failure.
  if (!done && last_rejected && !explained)
    SetError(job, app::ResourceText(kErrNoFilter, "No filter matching this file"));
  // After a success, any root flags the filter cleared are restored before the after-notification
  // goes out.
  if (done) {
    RestoreRootFlags(job.drawing, job.read);
    Announce(job.drawing, job.read ? NFE_DWG_AFTEROPEN : NFE_DWG_AFTERSAVE);
  }
  EmptyRegulatingMaps(job.drawing);
  DBAPIResult(1);
  if (pending) DBAPISetResult(pending);
  return done ? 1 : 0;
}

template <typename F>
int Guarded(F&& f) {
  // std::bad_alloc sets result code 1 and returns 0. Any other exception returns 0 without setting
  // a code.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return 0;
  } catch (...) {
    return 0;
  }
}

Job MakeJob(bool read, HGRAPHIC graphic, HDRAWING drawing, HAPP app, char* error_text, uint32_t error_len,
            uint32_t flags, DB_UINT_PTR value) {
  Job job;
  job.read = read;
  job.graphic = graphic;
  job.drawing = drawing;
  job.app = app;
  job.error_text = error_text;
  job.error_len = error_len;
  job.flags = flags;
  job.value = value;
  return job;
}

// A wide path takes precedence; the other form is always converted from whichever one was given.
void SetPaths(Job& job, const char* path8, const char16_t* path16) {
  if (path16) {
    job.path16 = path16;
    job.path8 = platform::Utf16ToUtf8(job.path16);
  } else {
    // A null narrow path becomes the empty string.
    job.path8 = path8 ? path8 : "";
    job.path16 = platform::Utf8ToUtf16(job.path8);
  }
}

std::string FullPath(const std::string& path) {
  // Empty and absolute paths are returned unchanged, and so is the path when getcwd fails. For
  // example, "a.dwg" with working folder /work becomes "/work/a.dwg".
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The drawing's path name for the duration of a storage call, restored afterwards.
class PathNameScope {
 public:
  PathNameScope(HDRAWING drawing, const std::string& path) : drawing_(app::LiveDrawing(drawing)) {
    if (!drawing_) return;
    // The first call, with a null buffer, gives the length. The second reads n + 1 bytes, and the
    // string is then cut at its first '\0'.
    int n = DrawingGetPathName(drawing_, nullptr, 0);
    saved_.resize(std::size_t(n) + 1);
    DrawingGetPathName(drawing_, saved_.data(), n + 1);
    saved_.resize(std::strlen(saved_.c_str()));
    // An empty path leaves the drawing's path name as it is, but it is still restored on exit.
    if (!path.empty()) DrawingSetPathName(drawing_, FullPath(path).c_str());
  }
  ~PathNameScope() {
    // The saved name is written back only if the drawing is still live when the scope ends.
    if (drawing_ && app::LiveDrawing(drawing_)) DrawingSetPathName(drawing_, saved_.c_str());
  }

 private:
  HDRAWING drawing_;
  std::string saved_;
};

}  // namespace

}  // namespace drawbase::fileio

using namespace drawbase;
using namespace drawbase::fileio;

extern "C" DRAWBASE_API int GraphicFileOpenEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const char* path,
                                              IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                              DB_UINT_PTR value, DB_UINT_PTR extra) {
  return Guarded([&] {
    // The narrow open: the UTF-16 path is derived from the given UTF-8 one.
    Job job = MakeJob(true, graphic, drawing, app, errorText, errorLen, flags, value);
    SetPaths(job, path, nullptr);
    job.stream = stream;
    job.extra = extra;
    return Run(job);
  });
}

extern "C" DRAWBASE_API int GraphicFileOpenEx_w(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                                IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                                DB_UINT_PTR value, DB_UINT_PTR extra) {
  return Guarded([&] {
    Job job = MakeJob(true, graphic, drawing, app, errorText, errorLen, flags, value);
    // A null wide path becomes empty, as it does in the other wide entry points.
    SetPaths(job, nullptr, path ? path : u"");
    job.stream = stream;
    job.extra = extra;
    return Run(job);
  });
}

extern "C" DRAWBASE_API int GraphicFileSaveEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const char* path,
                                              IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                              DB_UINT_PTR value, const char* description) {
  return Guarded([&] {
    Job job = MakeJob(false, graphic, drawing, app, errorText, errorLen, flags, value);
    SetPaths(job, path, nullptr);
    job.stream = stream;
    job.description = description;
    return Run(job) > 0 ? 1 : 0;
  });
}

extern "C" DRAWBASE_API int GraphicFileSaveEx_w(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                                IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                                DB_UINT_PTR value, const char* description) {
  return Guarded([&] {
    Job job = MakeJob(false, graphic, drawing, app, errorText, errorLen, flags, value);
    SetPaths(job, nullptr, path ? path : u"");
    job.stream = stream;
    job.description = description;
    return Run(job) > 0 ? 1 : 0;
  });
}

extern "C" DRAWBASE_API int GraphicStgOpenEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                             IStorage* storage, IStream* stream, char* errorText, uint32_t errorLen,
                                             uint32_t flags, DB_UINT_PTR value, DB_UINT_PTR extra) {
  return Guarded([&] {
    Job job = MakeJob(true, graphic, drawing, app, errorText, errorLen, flags, value);
    job.extra = extra;
    // The name comes from the path, or failing that from the storage's own path. With neither a
    // name nor a storage, the stream error is reported.
    std::u16string name = path ? std::u16string(path) : std::u16string();
    if (name.empty() && storage) name = platform::Utf8ToUtf16(storage->path);
    if (name.empty() && !storage) {
      SetError(job, app::ResourceText(kErrStream, "Can't open stream"));
      return 0;
    }
    SetPaths(job, nullptr, name.c_str());
    PathNameScope scope(drawing, job.path8);
    IStorage* opened = nullptr;
    IStream* contents = nullptr;
    // With no storage given and a compound file on disk, the file is opened for reading: first
    // exclusively, then transacted if that fails.
    if (!storage && DbStgIsStorageFile(name.c_str()) == DB_S_OK) {
      if (DbStgOpenStorage(name.c_str(), DB_STGM_READ | DB_STGM_SHARE_EXCLUSIVE, &opened) != DB_S_OK &&
          DbStgOpenStorage(name.c_str(), DB_STGM_READ | DB_STGM_TRANSACTED, &opened) != DB_S_OK) {
        SetError(job, app::ResourceText(kErrStream, "Can't open stream"));
        return 0;
      }
      storage = opened;
    }
    if (storage && !stream) {
      // A storage without a given stream is read through its "Contents" stream.
      HRESULT hr = DbStorageOpenStream(storage, u"Contents", DB_STGM_READ, &contents);
      if (hr == DB_STG_E_FILENOTFOUND) {
        // In this case the stream stays null, because contents was not set.
        storage = nullptr;  // no "Contents": the file is read as a plain file by its path
      } else if (hr != DB_S_OK) {
        // The storage opened here, if any, is released before the error is returned.
        DbStorageRelease(opened);
        SetError(job, app::ResourceText(kErrStream, "Can't open stream"));
        return 0;
      }
      stream = contents;
    }
    job.storage = storage;
    job.stream = stream;
    // Only the stream and storage opened here are released; the caller's own ones are left to the
    // caller.
    int result = Run(job);
    DbStreamRelease(contents);
    DbStorageRelease(opened);
    return result;
  });
}

extern "C" DRAWBASE_API int GraphicStgSaveEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                             IStorage* storage, IStream* stream, char* errorText, uint32_t errorLen,
                                             uint32_t flags, DB_UINT_PTR value, const char* description) {
  return Guarded([&] {
    Job job = MakeJob(false, graphic, drawing, app, errorText, errorLen, flags, value);
    job.description = description;
    std::u16string name = path ? std::u16string(path) : std::u16string();
    // Unlike the open, an empty name with no storage is not an error here; Run gets an empty path.
    if (name.empty() && storage) name = platform::Utf8ToUtf16(storage->path);
    SetPaths(job, nullptr, name.c_str());
    PathNameScope scope(drawing, job.path8);
    IStorage* created = nullptr;
    IStream* contents = nullptr;
    // This application decides, through AppIsStorageFile, whether the name is treated as a storage
    // file.
    HAPP owner = app::LiveApp(app) ? app : DrawingGetApp(drawing);
    // With no storage given, a new compound file is created when the name is an existing compound
    // file or one the application treats as a storage file. DB_STGM_CREATE replaces the existing
    // file.
    if (!storage && !name.empty() &&
        (DbStgIsStorageFile(name.c_str()) == DB_S_OK || AppIsStorageFile(owner, name.c_str()))) {
      if (DbStgCreateDocfile(name.c_str(), DB_STGM_CREATE | DB_STGM_READWRITE | DB_STGM_SHARE_EXCLUSIVE,
                             &created) != DB_S_OK) {
        SetError(job, app::ResourceText(kErrStream, "Can't open stream"));
        return 0;
      }
      storage = created;
    }
    if (storage && !stream) {
      // The filter writes into a newly created "Contents" stream of the storage, unless the caller
      // supplied a stream.
      if (DbStorageCreateStream(storage, u"Contents", DB_STGM_CREATE | DB_STGM_READWRITE, &contents) != DB_S_OK) {
        DbStorageRelease(created);
        SetError(job, app::ResourceText(kErrStream, "Can't open stream"));
        return 0;
      }
      stream = contents;
    }
    job.storage = storage;
    job.stream = stream;
    int result = Run(job);
    // The stream made here is released before the commit, and the commit happens only after Run
    // succeeded.
    DbStreamRelease(contents);
    // A compound file made here is written only after the filter succeeded, in one piece.
    if (result > 0 && created && DbStorageCommit(created) != DB_S_OK) {
      SetError(job, "cannot write " + job.path8);
      result = 0;
    }
    DbStorageRelease(created);
    return result > 0 ? 1 : 0;
  });
}

extern "C" DRAWBASE_API int GraphicFilePreview(HAPP app, const WCHAR* path, uint32_t flags, DB_UINT_PTR arg1,
                                               DB_UINT_PTR arg2, char* errorText, uint32_t errorLen) {
  return Guarded([&] {
    // The preview fails quietly, with no error text, when the application is unknown or no
    // temporary drawing can be made.
    AppStruct* a = app::LiveApp(app);
    if (!a) return 0;
    HDRAWING drawing = AppDrawingNewEx(a, 0, 0, 0, 0);
    if (!drawing) return 0;
    int result = 0;
    // With no target graphic the read fills the drawing's roots, so they are created first. If
    // that fails, the result is 0 without any filter being tried.
    if (DrawingCreateRootGraphic(drawing)) {
      // The preview bit is added to the caller's flags, arg1 becomes the value used to choose
      // candidates, and arg2 becomes the extra read argument.
      Job job = MakeJob(true, nullptr, drawing, a, errorText, errorLen, flags | DB_FILTER_OPEN_PREVIEW, arg1);
      SetPaths(job, nullptr, path ? path : u"");
      job.extra = arg2;
      result = Run(job);
    }
    // The temporary drawing is always disposed, so only the result and the error text reach the
    // caller.
    DrawingDispose(&drawing);
    return result;
  });
}
