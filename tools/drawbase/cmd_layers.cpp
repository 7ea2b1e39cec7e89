// drawbase layers: the layers, layer sets and named colours of a drawing made on the command
// line from a profile's defaults; adds, renames, hides, freezes and deletes layers and saves
// them back to the profile.
#include "command.h"
#include "drawing_files.h"

#include <drawbase/app.h>
#include <drawbase/colour.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/layer.h>
#include <drawbase/layerset.h>
#include <drawbase/linestyle.h>
#include <drawbase/table.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "Usage: drawbase layers [--profile FILE] [ACTION ...] [--colours]\n\n"
    "Starts an application with its own profile, makes a drawing with the profile's defaults\n"
    "(its layers come from the section \"Layer_Table\"), applies the actions in the order given,\n"
    "saves the layers back to the profile when an action changed them, and lists the layers\n"
    "(ID, state, colour, line style, width, name) and the layer sets with their hidden layers.\n"
    "Layer names are compared ignoring case. Layers whose name begins with '$' (the construction\n"
    "layer) are listed but never saved.\n\n"
    "Options:\n"
    "  --profile FILE        profile file (a bare name lives in the profile folder, see\n"
    "                        DRAWBASE_PROFILE_DIR); default \"drawbase-layers.xml\"\n"
    "  --add NAME            add a visible layer (or find the existing one)\n"
    "  --rename NAME NEW     rename a layer; a name already taken becomes \"NEW(1)\", \"NEW(2)\" ...\n"
    "  --hide NAME           make a layer invisible; --show NAME makes it visible again\n"
    "  --freeze NAME         freeze a layer; --thaw NAME thaws it\n"
    "  --lock NAME           make a layer read-only; --unlock NAME makes it writable\n"
    "  --color NAME COLOUR   set a layer's colour: a colour name of the application (\"[1]Red\",\n"
    "                        a named colour) or red,green,blue\n"
    "  --delete NAME         delete a layer; its graphics would move to layer \"0\", which itself\n"
    "                        stays while other layers remain\n"
    "  --set SET LAYER       add a layer to layer set SET, making the set when needed (this run\n"
    "                        only: layer sets are not kept in the profile)\n"
    "  --colours             also list the application's named colours (IDs 256 and above)\n";

using cli::Utf16;
using cli::Utf8;

// Queries the length with a null buffer, then sizes the string to that many characters. It fills
// the string only when the length is positive, so an empty name gives an empty string. The count n
// + 1 covers the terminator after those characters.
std::u16string LayerName(HDRAWING d, DWORD id) {
  LONG n = LayerGetName(d, id, nullptr, 0);
  std::u16string out(size_t(n), u'\0');
  if (n > 0) LayerGetName(d, id, out.data(), n + 1);
  return out;
}

std::string ColourName(AppStruct* app, LONG colour) {
  // The buffer is zeroed, so the result is an empty string when no name is written.
  char buf[256] = {};
  AppGetZrColorName(app, colour, buf, sizeof buf);
  return buf;
}

// Collects every ID of the table in cursor order, so callers can loop over them without holding a
// cursor.
std::vector<DWORD> Ids(HTABLE t) {
  std::vector<DWORD> out;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) out.push_back(id);
  return out;
}

void List(AppStruct* app, HDRAWING d) {
  HTABLE styles = LineStyleGetHandle(d);
  std::printf("layers (ID, state, colour, line style, width, name):\n");
  for (DWORD id : Ids(LayerGetHandle(d))) {
    // The state starts as "on" or "off" and gains ",frozen" and ",locked", so a hidden frozen
    // layer shows "off,frozen".
    std::string state = LayerGetVisible(d, id) ? "on" : "off";
    if (LayerGetFrozen(d, id)) state += ",frozen";
    if (LayerGetReadOnly(d, id)) state += ",locked";
    WCHAR style[512] = {};
    // The layer's line style ID is turned into a name through the drawing's line style table.
    LineStyleGetName(styles, LayerGetType(d, id), style, 512);
    std::printf("%6u  %-16s %-20s %-16s %-8g %s\n", id, state.c_str(), ColourName(app, LayerGetColor(d, id)).c_str(),
                Utf8(style).c_str(), LayerGetWidth(d, id), Utf8(LayerName(d, id)).c_str());
  }
  HTABLE sets = LSTableGetHandle(d);
  std::vector<DWORD> set_ids = Ids(sets);
  // The layer-set heading is printed only when at least one set exists.
  if (set_ids.empty()) return;
  std::printf("layer sets (ID, name: layers; hidden):\n");
  for (DWORD set : set_ids) {
    char name[1024] = {};
    TableEntryGetName(sets, set, name, sizeof name);
    std::string members, hidden;
    for (LONG i = 0, n = LSetGetLayersCount(sets, set); i < n; ++i)
      members += (i ? ", " : "") + Utf8(LayerName(d, LSetGetItem(sets, set, i)));
    // The hidden layers come as an array of IDs ended by 0, and a null pointer means there are
    // none.
    for (const DWORD* h = LSetGetInvisibleLayers(sets, set); h && *h; ++h)
      hidden += (hidden.empty() ? "" : ", ") + Utf8(LayerName(d, *h));
    std::printf("%6u  %s: %s; hidden: %s\n", set, name, members.empty() ? "(none)" : members.c_str(),
                hidden.empty() ? "(none)" : hidden.c_str());
  }
}

void ListColours(AppStruct* app) {
  HTABLE t = NamedColorsGetHandle(app);
  std::printf("named colours (ID, red green blue, name):\n");
  for (DWORD id : Ids(t)) {
    if (id < DB_COLOR_FIRST_USER_ID) continue;
    char name[256] = {};
    TableEntryGetName(t, id, name, sizeof name);
    // The value is looked up by the entry's name. A negative result prints as undefined. Otherwise
    // red is the low byte, green the next and blue the third, so 0x0000FF prints 255 0 0.
    LONG v = AppGetZrColorValue(app, name);
    if (v < 0) std::printf("%6u  undefined    %s\n", id, name);
    else std::printf("%6u  %3d %3d %3d  %s\n", id, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, name);
  }
}

// A colour argument: a colour name of the application, or red,green,blue (0 .. 255 each).
bool ParseColour(AppStruct* app, const std::string& text, LONG* out) {
  int r, g, b;
  char tail;
  // Exactly three conversions means three integers with nothing after them: "255,0,0" gives 3 and
  // packs to 0x0000FF. "255,0,0x" also fills tail and gives 4, so it falls through to the name
  // lookup, as "1,2" does.
  if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) == 3) {
    // A triple with a component outside 0 to 255 is refused outright and is not tried as a name.
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
    *out = r | g << 8 | b << 16;
    return true;
  }
  LONG v = AppGetZrColorValue(app, text.c_str());
  // Only DB_COLOR_UNDEFINED counts as no colour; any other value from the lookup is used as it is.
  if (v == DB_COLOR_UNDEFINED) return false;
  *out = v;
  return true;
}

// One parsed action: op is the option as typed, a is its first value, and b is its second value,
// empty for one-value options.
struct Action {
  std::string op, a, b;
};

// Applies one action; an empty text on success, else what went wrong.
std::string Apply(AppStruct* app, HDRAWING d, const Action& x, bool* changed) {
  // Every op except --add and --set needs the layer named by a to exist. --set takes its layer
  // from b instead.
  DWORD id = 0;
  if (x.op != "--add" && x.op != "--set") {
    id = LayerGetID(d, Utf16(x.a).c_str());
    if (!id) return "no layer named \"" + x.a + "\"";
  }
  // Each setter's return value lands in done, and a zero becomes the failure message below.
  DWORD done = 1;
  if (x.op == "--add") {
    // An existing layer counts as success without a new one being made, and it still marks the run
    // as changed.
    done = LayerGetID(d, Utf16(x.a).c_str()) ? 1 : LayerNew(d, Utf16(x.a).c_str(), 1, 0, 0, DB_COLOR_PALETTE(7), 1, 0, 0.0, -1);
  } else if (x.op == "--rename") {
    // An empty new name is refused here and reported as a failed rename.
    done = x.b.empty() ? 0 : LayerSetName(d, id, Utf16(x.b).c_str());
  } else if (x.op == "--hide" || x.op == "--show") {
    done = LayerSetVisible(d, id, x.op == "--show");
  } else if (x.op == "--freeze" || x.op == "--thaw") {
    done = LayerSetFrozen(d, id, x.op == "--freeze");
  } else if (x.op == "--lock" || x.op == "--unlock") {
    done = LayerSetReadOnly(d, id, x.op == "--lock");
  } else if (x.op == "--color") {
    LONG colour = 0;
    if (!ParseColour(app, x.b, &colour)) return "\"" + x.b + "\" is not a colour";
    done = LayerSetColor(d, id, colour);
  } else if (x.op == "--delete") {
    done = LayerDispose(d, id);
    // A failed delete has its own message and returns before the generic one.
    if (!done) return "layer \"" + x.a + "\" cannot be deleted (layer \"0\" stays while other layers remain)";
  } else if (x.op == "--set") {
    DWORD member = LayerGetID(d, Utf16(x.b).c_str());
    if (!member) return "no layer named \"" + x.b + "\"";
    HTABLE sets = LSTableGetHandle(d);
    DWORD cursor = 0;
    // The set is found by name and made only when it is missing. This branch returns without
    // touching *changed, so layer-set actions alone never cause a save.
    DWORD set = TableEntryGetIDFirst(sets, &cursor, x.a.c_str());
    if (!set) set = LSetNew(sets, Utf16(x.a).c_str(), 0, nullptr);
    return set && LSetAddItem(sets, set, member) ? "" : "layer set \"" + x.a + "\" cannot be made";
  }
  // The op without its leading dashes names the failure: --hide on "A" gives: hide "A" failed.
  if (!done) return x.op.substr(2) + " \"" + x.a + "\" failed";
  *changed = true;
  return "";
}

int Run(const std::vector<std::string>& args) {
  std::string profile = "drawbase-layers.xml";
  bool colours = false;
  std::vector<Action> actions;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // two marks options that take two values and one marks those that take one. --profile counts
    // as one for the value check but is handled before it could become an action.
    bool two = a == "--rename" || a == "--color" || a == "--set";
    bool one = a == "--profile" || a == "--add" || a == "--hide" || a == "--show" || a == "--freeze" ||
               a == "--thaw" || a == "--lock" || a == "--unlock" || a == "--delete";
    // A two-value option at index i needs i + 2 to fall inside args: {"--rename", "A"} has size 2
    // and 0 + 2 >= 2, so it is refused.
    if ((one || two) && i + (two ? 2 : 1) >= args.size())
      return cli::UsageError("layers: " + a + " needs " + (two ? "two values" : "a value"));
    if (a == "--profile") profile = args[++i];
    else if (a == "--colours" || a == "--colors") colours = true;
    else if (one) actions.push_back({a, args[i + 1], ""}), ++i;
    else if (two) actions.push_back({a, args[i + 1], args[i + 2]}), i += 2;
    else return cli::UsageError("layers: unknown argument '" + a + "' (see 'drawbase layers --help')");
  }
  if (profile.empty()) return cli::UsageError("layers: --profile needs a file name");
  // Every action needs a non-empty first value; second values are checked by Apply.
  for (const Action& x : actions)
    if (x.a.empty()) return cli::UsageError("layers: " + x.op + " needs a name");
  // Takes the locale from the environment, which sets the decimal point that %g uses for the width
  // column.
  std::setlocale(LC_ALL, "");

  std::u16string wprofile = Utf16(profile);
  AppStruct* app = AppNewEx(nullptr, nullptr, wprofile.c_str(), 0, u"drawbase layers", 0, 0, nullptr);
  if (!app) return cli::Failure("layers: the application could not be started");
  HDRAWING d = AppDrawingNewEx(app, 1, 0, 0, 1);
  if (!d) {
    AppDispose(&app);
    return cli::Failure("layers: the drawing could not be made from the profile's defaults");
  }
  bool changed = false;
  // Actions run in order. The first failure disposes the application and stops, so no later action
  // runs and this code does not save the layers.
  for (const Action& x : actions) {
    std::string problem = Apply(app, d, x, &changed);
    if (!problem.empty()) {
      AppDispose(&app);
      return cli::Failure("layers: " + problem);
    }
  }
  if (changed) {
    // The profile is opened again here, apart from the application, so the layer table can be
    // written into the section "Layer_Table".
    HPROFILE p = dbLoadPrivateProfile_w(0, nullptr, wprofile.c_str());
    // A null profile is treated like a failed save through the -1.
    LONG n = p ? LayerTableSaveSectionToINI(LayerGetHandle(d), p, "Layer_Table", 0, 0) : -1;
    dbDisposePrivateProfile(&p);
    if (n < 0) {
      AppDispose(&app);
      return cli::Failure("layers: the layers could not be saved to the profile");
    }
    std::printf("saved %d layers to the profile\n", int(n));
  }
  // The listing comes after the save, so it shows the layers as they now stand.
  List(app, d);
  if (colours) ListColours(app);
  AppDispose(&app);
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("layers", "list, add, rename, hide, freeze and delete a drawing's layers", kHelp, &Run);
