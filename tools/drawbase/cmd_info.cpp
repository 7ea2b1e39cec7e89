// drawbase info: prints what a drawing file holds, or starts an application with a profile of
// its own, opens drawings in it and prints the application's and each drawing's tables.
#include "command.h"
#include "drawing_files.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kHelp[] =
    "Usage: drawbase info [--profile FILE] [--drawings N] [--name NAME]\n"
    "       drawbase info DRAWING\n\n"
    "With a drawing file, reads it through the installed file filters (by its extension) and\n"
    "prints its title, its tables (slot, name, entries) and its graphics: how many in model\n"
    "and paper space, how many of each kind, and their vertices.\n\n"
    "Without one, starts an application with its own profile, opens N drawings (default 1)\n"
    "with the profile's defaults, and prints the tables of the application and of each\n"
    "drawing: slot, full name (owner prefix + fixed name) and number of entries, then each\n"
    "drawing's identifier counters and named maps. The application is taken down at the end, which\n"
    "saves its tables back to the profile.\n\n"
    "Options:\n"
    "  --profile FILE  profile file (a bare name lives in the profile folder, see\n"
    "                  DRAWBASE_PROFILE_DIR); default \"drawbase-info.xml\". It must be a\n"
    "                  regular file or missing: a directory, pipe, device or link to\n"
    "                  nothing is refused (exit 1) and left alone\n"
    "  --drawings N    number of drawings to open, 0 to 1000\n"
    "  --name NAME     application name; default \"drawbase\"\n";

// Asks for the name's length with a null buffer first, and a non-positive answer gives a
// one-character buffer. The second call fills a buffer of that length plus one, and cutting at the
// first NUL drops the terminator: a length of 5 gives a 6-character buffer trimmed back to 5.
std::string TableName(HTABLE t) {
  LONG n = TableGetName(t, nullptr, 0);
  std::string name(std::size_t(n > 0 ? n : 0) + 1, '\0');
  TableGetName(t, name.data(), LONG(name.size()));
  name.resize(name.find('\0'));
  return name;
}

void PrintTable(const std::string& slot, HTABLE t) {
  // Each row has the slot right-aligned in 4 columns, the name padded to 52 and the entry count in
  // 6.
  std::printf("  %4s  %-52s %6u\n", slot.c_str(), TableName(t).c_str(), unsigned(TableCount(t)));
}

// Reads one file into a fresh session drawing, then prints its title, every table slot that holds
// a table, and the graphic counts overall and by kind.
int FileInfo(const std::string& path) {
  cli::FileSession session;
  DrawingStruct* d = session.NewDrawing();
  if (!d) return cli::Failure("info: the application could not be started");
  std::string error = cli::OpenFile(session, d, path);
  if (!error.empty()) return cli::Failure("info: " + error);
  // The buffer starts empty, so the title prints as "" when none is written, and longer titles are
  // limited to the 256-byte buffer.
  char title[256] = "";
  DrawingGetTitle(d, title, sizeof title);
  std::printf("file \"%s\": drawing \"%s\"\n", path.c_str(), title);
  std::printf("tables (slot, name, entries):\n");
  for (int i = 0; i < DB_DRAWING_TABLE_SLOTS; ++i)
    if (HTABLE t = DrawingGetTableEx(d, i)) PrintTable(std::to_string(i), t);
  cli::GraphicCounts counts = cli::CountGraphics(d);
  std::printf("graphics: %llu in model space, %llu in paper space, %llu vertices\n", counts.model, counts.paper,
              counts.vertices);
  // by_kind is indexed by kind code 0 to 255, and only kinds with at least one graphic get a line.
  for (int k = 0; k < 256; ++k)
    if (counts.by_kind[k]) std::printf("  %-20s %llu\n", cli::KindName(k), counts.by_kind[k]);
  return cli::kOk;
}

int Run(const std::vector<std::string>& args) {
  // A single argument that does not start with '-' is a drawing path. Anything else is parsed as
  // options for the new-application mode.
  if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return FileInfo(args[0]);
  std::string profile = "drawbase-info.xml";
  std::string name = "drawbase";
  long drawings = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // This check runs before the ++i below, so a value option at the end of args cannot read past
    // it.
    if ((a == "--profile" || a == "--drawings" || a == "--name") && i + 1 >= args.size())
      return cli::UsageError("info: " + a + " needs a value");
    if (a == "--profile") {
      profile = args[++i];
    } else if (a == "--name") {
      name = args[++i];
    } else if (a == "--drawings") {
      const std::string& v = args[++i];
      char* end = nullptr;
      // Parsed in base 10. The text must be non-empty, fully consumed and within 0 to 1000: "12x"
      // leaves end at 'x' and "-1" is below the range, so both are refused. An overflowing number
      // comes back as LONG_MAX, which is above 1000 and so is refused too.
      drawings = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || drawings < 0 || drawings > 1000)
        return cli::UsageError("info: --drawings takes a number from 0 to 1000, not '" + v + "'");
    } else {
      return cli::UsageError("info: unknown argument '" + a + "' (see 'drawbase info --help')");
    }
  }
  if (profile.empty()) return cli::UsageError("info: --profile needs a file name");
  {
    // The application would run on its defaults with a profile path that does not lead to a
    // regular file, and refuse to save; say so before starting.
    HPROFILE check = dbLoadPrivateProfile(DB_PROFILE_READONLY, nullptr, profile.c_str());
    if (!check) return cli::Failure("info: out of memory");
    int state = dbProfileGetState(check);
    // The first call with a null buffer sizes the text, plus one for the terminator. The second
    // call's return value becomes the final length, which trims that extra slot.
    std::string why(dbProfileGetStateText(check, nullptr, 0) + 1, '\0');
    why.resize(dbProfileGetStateText(check, why.data(), DWORD(why.size())));
    // The probe is disposed before the application opens the same file.
    dbDisposePrivateProfile(&check);
    // Only these two states stop the run; any other state lets it continue.
    if (state == DB_PROFILE_STATE_NOT_A_FILE || state == DB_PROFILE_STATE_UNREADABLE)
      return cli::Failure("info: cannot use the profile: " + why);
  }

  CDbString_w wprofile(profile.c_str()), wname(name.c_str());
  AppStruct* app = AppNewEx(nullptr, nullptr, wprofile.c_str(), 0, wname.c_str(), 0, 0, nullptr);
  if (!app) return cli::Failure("info: the application could not be started");

  // Holds 4096 wide characters, the same count that is passed to the call.
  WCHAR ini[4096];
  AppGetINIFileName(app, ini, 4096);
  std::printf("application \"%s\", profile \"%s\", settings 0x%X\n", name.c_str(),
              CDbString(ini).c_str(), unsigned(AppGetSettingsValue(app)));
  std::printf("application tables (slot, name, entries):\n");
  for (int i = 0; i < DB_APP_TABLE_SLOTS; ++i)
    if (HTABLE t = AppGetTableEx(app, i)) PrintTable(std::to_string(i), t);
  // The info table has no slot number, so it is labelled "info".
  if (HTABLE info = AppGetInfoTableHandle(app)) PrintTable("info", info);

  for (long k = 0; k < drawings; ++k) {
    // When a drawing fails to open, the application is still disposed before the error is
    // returned.
    if (!AppDrawingNewEx(app, 1, 0, 0, 1)) {
      AppDispose(&app);
      return cli::Failure("info: drawing " + std::to_string(k + 1) + " could not be opened");
    }
  }
  DB_UINT_PTR pos = 0;
  // Walks the application's drawings through the pos cursor, which starts at 0.
  for (DrawingStruct* d = AppDrawingFirst(app, &pos); d; d = AppDrawingNext(app, &pos)) {
    char title[256];
    DrawingGetTitle(d, title, sizeof title);
    std::printf("\ndrawing \"%s\": next graphic ID %u, next vertex ID %u\n", title,
                unsigned(DrawingGetNextID(d, 0)), unsigned(DrawingGetNextVertexID(d, 0)));
    std::printf("drawing tables (slot, name, entries):\n");
    for (int i = 0; i < DB_DRAWING_TABLE_SLOTS; ++i)
      if (HTABLE t = DrawingGetTableEx(d, i)) PrintTable(std::to_string(i), t);
    std::printf("maps:");
    HTABLE maps = MapGetHandle(d);
    DWORD cursor = 0;
    // Map names print on one line, separated by spaces, each cut to the 300-byte buffer. A null
    // map table prints an empty list.
    for (DWORD id = maps ? TableEntryFirst(maps, &cursor) : 0; id;
         id = TableEntryNext(maps, &cursor)) {
      char entry[300];
      TableEntryGetName(maps, id, entry, sizeof entry);
      std::printf(" %s", entry);
    }
    std::printf("\n");
  }
  // Disposal is the last step and comes only after all output.
  AppDispose(&app);
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("info", "print a drawing file's tables and graphics, or a new application's", kHelp, &Run);
