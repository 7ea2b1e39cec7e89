// drawbase profile show [FILE]: lists the sections of a profile with their keys and table
// records.
#include "command.h"

#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Splits a '\0'-separated name list as the profile functions return it.
std::vector<std::string> SplitList(const std::string& list) {
  // Empty names between consecutive separators are dropped, and a last name without a trailing
  // '\0' is still taken. For example, "a\0b\0\0" gives {"a", "b"}.
  std::vector<std::string> names;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string GetText(HPROFILE p, const char* section, const char* key) {
  // The first call passes no buffer to learn the length n; the second fills a buffer of n + 2, and
  // the text is then cut to n. A null section asks for the section names, and a null key asks for
  // the keys of a section.
  DWORD n = dbGetPrivateProfileString(p, section, key, "", nullptr, 0);
  std::string text(n + 2, '\0');
  dbGetPrivateProfileString(p, section, key, "", text.data(), n + 2);
  text.resize(n);
  return text;
}

// Lists the table records of a section the way a table loads them: through the table store,
// into a scratch table whose identifiers no record can match, so every record shows.
bool ShowRecords(HPROFILE p, const std::string& section) {
  // A scratch table that exists only for this listing. It is disposed below whether or not the
  // records could be read.
  HTABLE t = TableNewVar("drawbase profile show", 0xF0000000u, 0, 0, 260, DB_TABLE_DATA_STRING, 3);
  if (!t) return false;
  // A negative count means the records cannot be read. The section's keys are still printed, but
  // Show's exit status becomes a failure.
  LONG n = TableLoadSectionFromINI(t, p, section.c_str(), TRUE, TRUE);
  if (n < 0) {
    std::fprintf(stderr, "drawbase: table records of [%s] cannot be read (table store module missing?)\n",
                 section.c_str());
  } else {
    DWORD cursor = 0;
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
      // Each name and value is fetched in two steps: a size query, then a fill, then a resize to
      // the returned length. std::max keeps a negative length from TableGetStringVar from being
      // used as a size.
      std::string name(size_t(TableEntryGetName(t, id, nullptr, 0)) + 1, '\0');
      name.resize(size_t(TableEntryGetName(t, id, name.data(), LONG(name.size()))));
      std::string value(size_t(std::max<LONG>(TableGetStringVar(t, id, nullptr, 0, TRUE), 0)) + 1, '\0');
      value.resize(size_t(std::max<LONG>(TableGetStringVar(t, id, value.data(), LONG(value.size()), TRUE), 0)));
      std::printf("  record '%s' = %s\n", name.c_str(), value.c_str());
    }
  }
  TableDispose(&t, TRUE);
  return n >= 0;
}

int Show(const std::vector<std::string>& args) {
  if (args.size() > 1) return cli::UsageError("profile show takes at most one FILE");
  // Without FILE, the default profile is loaded. With FILE, "." is passed as the folder together
  // with the name.
  HPROFILE p = args.empty() ? dbLoadPrivateProfile(DB_PROFILE_READONLY, nullptr, nullptr)
                            : dbLoadPrivateProfile(DB_PROFILE_READONLY, ".", args[0].c_str());
  if (!p) return cli::Failure("out of memory");
  char path[4096];
  dbProfileGetPath(p, path, sizeof path);
  int state = dbProfileGetState(p);
  if (state != DB_PROFILE_STATE_LOADED) {
    // The state text is read before the profile is disposed, because the handle is unusable
    // afterwards.
    std::string why(dbProfileGetStateText(p, nullptr, 0) + 1, '\0');
    why.resize(dbProfileGetStateText(p, why.data(), DWORD(why.size())));
    dbDisposePrivateProfile(&p);
    // A NEW state means no file exists at the path, which exits with 1 as the help describes.
    if (state == DB_PROFILE_STATE_NEW) return cli::Failure(std::string("no profile file at ") + path);
    if (state == DB_PROFILE_STATE_NOT_A_FILE || state == DB_PROFILE_STATE_UNREADABLE)
      return cli::Failure("cannot read profile: " + why);
    return cli::Failure(std::string("cannot read profile ") + path + " (damaged or not a profile: " + why + ")");
  }
  std::printf("profile %s\n", path);
  int status = cli::kOk;
  for (const std::string& section : SplitList(GetText(p, nullptr, nullptr))) {
    std::printf("[%s]\n", section.c_str());
    for (const std::string& key : SplitList(GetText(p, section.c_str(), nullptr)))
      std::printf("  %s = %s\n", key.c_str(), GetText(p, section.c_str(), key.c_str()).c_str());
    // A section whose records fail does not stop the listing of the remaining sections.
    if (!ShowRecords(p, section)) status = cli::kFailed;
  }
  dbDisposePrivateProfile(&p);
  return status;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return cli::UsageError("profile needs a subcommand (see 'drawbase profile --help')");
  // The word "show" is dropped, so Show sees only its optional FILE.
  if (args[0] == "show") return Show(std::vector<std::string>(args.begin() + 1, args.end()));
  return cli::UsageError("unknown profile subcommand '" + args[0] + "'");
}

}  // namespace

DRAWBASE_COMMAND("profile", "inspect profile files (settings and saved tables)",
                 "Usage: drawbase profile show [FILE]\n\n"
                 "Lists the sections of a profile file with their keys and values and the table\n"
                 "records saved in them (names as tables read them: '_' shown as ' '). Without FILE\n"
                 "the default profile in the profile folder is shown (DRAWBASE_PROFILE_DIR, else\n"
                 "$XDG_CONFIG_HOME/drawbase, else ~/.config/drawbase).\n"
                 "Only a regular file is read: a directory, pipe, device or link to nothing is\n"
                 "refused and left alone. The file is never written.\n"
                 "Exit codes: 0 shown, 1 the file is missing or cannot be read, 2 bad usage.\n",
                 &Run);
