// drawbase undo-demo [--graphics N]: a large edit recorded, undone and redone, with timings
// against the same edit made directly, and the history it holds.
#include "command.h"
#include "demo_undo.h"
#include "progress.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/undo.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

const char kHelp[] =
    "Usage: drawbase undo-demo [--graphics N]\n"
    "\n"
    "Makes two large edits of a new drawing through the undo module and times them: adding N\n"
    "lines, and deleting N graphics. Each edit is made once directly (no undo record) and once\n"
    "inside an undo record, then undone and redone; the report gives the time per graphic of\n"
    "each step, its ratio to the direct edit, the history the record holds (bytes per graphic)\n"
    "and whether the drawing came back as it was after the undo and as edited after the redo.\n"
    "\n"
    "  --graphics N   graphics per edit, 1 to 10000000 (default 100000)\n"
    "\n"
    "The application runs on a temporary profile of its own. Exit codes: 0 success, 1 the work\n"
    "failed (for instance without the undo module " DB_UNDO_MODULE " beside the library), 2 bad\n"
    "usage.\n";

// Wall time of one call on the steady clock, so changes to the system clock do not affect it.
double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Owns one drawing of the application. root stays null when the drawing or its model root cannot
// be made, which RunEdit tests before any use. The destructor disposes the drawing.
struct Drawing {
  HDRAWING d = nullptr;
  HGRAPHIC root = nullptr;
  explicit Drawing(AppStruct* app) {
    d = AppDrawingNewEx(app, 0, 0, 0, 1);
    if (d && DrawingCreateRootGraphic(d)) root = DrawingGetModelRoot(d);
  }
  ~Drawing() { DrawingDispose(&d); }
  uint32_t Count() const { return GraphicCount(root, 0, 1); }
};

// For example 0.05 s for 100000 graphics gives 500 ns per graphic. A direct time of 0 gives a
// ratio of 0 instead of a division by zero.
void Row(const char* step, double seconds, double direct, uint64_t n) {
  std::printf("  %-10s %10.3f s  %9.1f ns/graphic  %6.2fx\n", step, seconds, seconds * 1e9 / double(n),
              direct > 0 ? seconds / direct : 0.0);
}

// One edit: made directly in one drawing, then recorded, undone and redone in another.
std::string RunEdit(AppStruct* app, const char* title, uint64_t n, const std::function<void(Drawing&)>& prepare,
                    const std::function<void(Drawing&)>& edit) {
  Drawing direct(app), recorded(app);
  if (!direct.root || !recorded.root) return "cannot make the drawings";
  prepare(direct);
  prepare(recorded);
  double t_direct = Seconds([&] { edit(direct); });
  const uint32_t before = recorded.Count();
  double t_record = Seconds([&] {
    UndoEngineStartRecord(recorded.d, title);
    edit(recorded);
    UndoEngineEndRecord(recorded.d, 0);
  });
  const uint32_t after = recorded.Count();
  DWORD records = 0;
  DB_UINT_PTR bytes = UndoEngineGetHistoryBytes(recorded.d, &records);
  // Nothing to undo after a recorded edit is reported as the undo module missing.
  if (!UndoRedoIsPossible(recorded.d, 0, nullptr))
    return std::string("nothing to undo: the undo module (") + DB_UNDO_MODULE + ") is not installed beside the library";
  int undone = 0, redone = 0;
  double t_undo = Seconds([&] { undone = UndoEngineUndo(recorded.d); });
  bool back = recorded.Count() == before;
  double t_redo = Seconds([&] { redone = UndoEngineRedo(recorded.d); });
  bool again = recorded.Count() == after;
  std::printf("\n%s, %s graphics\n", title, cli::FormatCount(n).c_str());
  Row("direct", t_direct, t_direct, n);
  Row("recorded", t_record, t_direct, n);
  Row("undo", t_undo, t_direct, n);
  Row("redo", t_redo, t_direct, n);
  std::printf("  history    %s in %u record (%.1f bytes per graphic); after undo %s, after redo %s\n",
              cli::FormatBytes(double(bytes)).c_str(), records, double(bytes) / double(n),
              undone && back ? "as before" : "DIFFERENT", redone && again ? "as edited" : "DIFFERENT");
  // The table is printed first, so the figures show even when this check fails.
  if (!undone || !back || !redone || !again) return std::string(title) + ": undo or redo did not give the drawing back";
  return "";
}

int RunUndoDemo(const std::vector<std::string>& args) {
  if (cli::WantsHelp(args)) {
    std::fputs(kHelp, stdout);
    return cli::kOk;
  }
  uint64_t n = 100000;
  // Only --graphics is accepted, with a whole number from 1 to 10000000; any other argument is a
  // usage error.
  for (size_t i = 0; i < args.size(); ++i) {
    double v = 0;
    if (args[i] == "--graphics" && i + 1 < args.size() && cli::ParseNumber(args[i + 1], &v) && v == std::floor(v) &&
        v >= 1 && v <= 1e7) {
      n = uint64_t(v);
      ++i;
    } else if (args[i] == "--graphics") {
      return cli::UsageError("--graphics takes a count from 1 to 10000000");
    } else {
      return cli::UsageError("unknown argument '" + args[i] + "' (see 'drawbase undo-demo --help')");
    }
  }
  std::string folder = (std::filesystem::temp_directory_path() / "drawbase-undo-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the string's own writable buffer is passed.
  if (!mkdtemp(folder.data())) return cli::Failure(std::string("cannot create a temporary profile folder: ") + std::strerror(errno));
  // Makes the application's bare profile name "undo-demo.xml" live in the new temporary folder.
  setenv("DRAWBASE_PROFILE_DIR", folder.c_str(), 1);
  std::string error;
  {
    AppStruct* app = AppNewEx(nullptr, nullptr, u"undo-demo.xml", 0, u"drawbase undo-demo", 0, 0, nullptr);
    if (!app) {
      error = "the application could not be started";
    } else {
      std::printf("drawbase undo-demo: each step's time per graphic and its ratio to the direct edit\n");
      // Adding needs no preparation; deleting first adds n lines to each drawing and then removes
      // n graphics.
      error = RunEdit(app, "Add lines", n, [](Drawing&) {}, [&](Drawing& d) { cli::AddLines(app, d.root, n, 0.0); });
      if (error.empty())
        error = RunEdit(
            app, "Delete graphics", n, [&](Drawing& d) { cli::AddLines(app, d.root, n, 0.0); },
            [&](Drawing& d) { cli::DeleteChildren(d.d, d.root, n); });
      AppDispose(&app);
    }
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing or changing the exit code.
  std::filesystem::remove_all(folder, ec);
  return error.empty() ? cli::kOk : cli::Failure(error);
}

}  // namespace

DRAWBASE_COMMAND("undo-demo", "time a large edit recorded, undone and redone through the undo module", kHelp,
                 &RunUndoDemo);
