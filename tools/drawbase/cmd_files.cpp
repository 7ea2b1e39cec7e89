// drawbase convert / drawbase filters: drawing files through the installed file filters.
#include "command.h"
#include "drawing_files.h"

#include <drawbase/filter.h>
#include <drawbase/table.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kConvertHelp[] =
    "Usage: drawbase convert IN OUT\n\n"
    "Reads the drawing file IN with the installed filters that claim its extension and writes\n"
    "it to OUT with the filter of OUT's extension (see 'drawbase filters' for which formats\n"
    "can be read and written). Writing goes to a temporary file beside OUT that replaces OUT\n"
    "only when it is whole, so a failed conversion leaves an existing OUT as it was. Prints\n"
    "the number of graphics converted and any lines the filters report about content they\n"
    "could not carry over.\n";

// Takes exactly IN and OUT. Any argument that is empty or begins with '-' is refused as an option,
// so a path starting with '-' cannot be given. The drawing is read from IN and written to OUT
// through the same session, and each step reports its failure as a non-empty error text.
int Convert(const std::vector<std::string>& args) {
  if (cli::WantsHelp(args)) {
    std::fputs(kConvertHelp, stdout);
    return cli::kOk;
  }
  if (args.size() != 2) return cli::UsageError("convert: needs IN and OUT (see 'drawbase convert --help')");
  for (const std::string& a : args)
    if (a.empty() || a[0] == '-') return cli::UsageError("convert: unknown option '" + a + "'");
  cli::FileSession session;
  DrawingStruct* drawing = session.NewDrawing();
  // A null drawing is reported as a failed start, before any file is touched.
  if (!drawing) return cli::Failure("convert: the application could not be started");
  std::string error = cli::OpenFile(session, drawing, args[0]);
  if (!error.empty()) return cli::Failure("convert: " + error);
  error = cli::SaveFile(session, drawing, args[1]);
  if (!error.empty()) return cli::Failure("convert: " + error);
  // The counts come from the in-memory drawing after the save, that is, from what was read from
  // IN, not from re-reading OUT.
  cli::GraphicCounts counts = cli::CountGraphics(drawing);
  std::printf("converted %s -> %s: %llu graphics in model space, %llu in paper space, %llu vertices\n",
              args[0].c_str(), args[1].c_str(), counts.model, counts.paper, counts.vertices);
  return cli::kOk;
}

const char kFiltersHelp[] =
    "Usage: drawbase filters\n\n"
    "Lists the installed file filters in the order they are tried: name, extension, rank,\n"
    "what the filter does (r read, w write, n native format, s compound file), its entry-point\n"
    "prefix, description and module. Filters are modules in the \"Filters\" folder beside\n"
    "the library and in the \"Filters\" folder of each absolute DRAWBASE_PLUGIN_PATH entry.\n";

int ListFilters(const std::vector<std::string>& args) {
  if (cli::WantsHelp(args)) {
    std::fputs(kFiltersHelp, stdout);
    return cli::kOk;
  }
  if (!args.empty()) return cli::UsageError("filters: takes no arguments (see 'drawbase filters --help')");
  cli::FileSession session;
  if (!session.app) return cli::Failure("filters: the application could not be started");
  // Reads application table slot 20. Below, each entry's data is read as a filter descriptor and
  // each entry's name as the filter name.
  HTABLE table = AppGetTableEx(session.app, 20);
  std::printf("%-24s %-6s %5s %-5s %-16s %s\n", "name", "ext", "rank", "does", "prefix", "description (module)");
  DWORD cursor = 0;
  unsigned count = 0;
  // A null table starts the walk at ID 0, so the loop never runs and the summary prints "0
  // filters".
  for (DWORD id = table ? TableEntryFirst(table, &cursor) : 0; id; id = TableEntryNext(table, &cursor)) {
    const auto* d = static_cast<const DbFilterDescriptor*>(TableEntryGetData(table, id, nullptr));
    // Entries without data are skipped and left out of the count.
    if (!d) continue;
    // One byte beyond the name size leaves room for the terminator, and the buffer starts empty.
    char name[DB_FILTER_NAME_SIZE + 1] = "";
    TableEntryGetName(table, id, name, sizeof name);
    std::string does;
    // Letters are appended in the fixed order r, w, n, s, so a readable, writable storage filter
    // shows "rws".
    if (d->flags & DB_FILTER_CAN_READ) does += 'r';
    if (d->flags & DB_FILTER_CAN_WRITE) does += 'w';
    if (d->flags & DB_FILTER_NATIVE) does += 'n';
    if (d->groupMask & DB_FILTER_GROUP_STORAGE) does += 's';
    // Module filters keep their module's path after the fixed part.
    const char* module = d->kind == DB_FILTER_KIND_AUTOMATION ? "(automation object)" : d->variable;
    std::printf("%-24s %-6s %5u %-5s %-16s %s (%s)\n", name, d->extension, unsigned(d->rank), does.c_str(),
                d->prefix, d->description, module);
    ++count;
  }
  // The singular is used only for exactly one: 1 prints "1 filter", while 0 or 2 print "filters".
  std::printf("%u filter%s\n", count, count == 1 ? "" : "s");
  return cli::kOk;
}

}  // namespace

// Each macro registers a command under its name, with a one-line summary, the full help text and
// its handler.
DRAWBASE_COMMAND("convert", "convert a drawing file to another format by extension", kConvertHelp, &Convert);
DRAWBASE_COMMAND("filters", "list the installed file filters", kFiltersHelp, &ListFilters);
