// drawbase properties: one graphic of a drawing made on the command line, its properties set by
// name, custom properties and extended entity data attached, and every property that applies to
// it listed with its value.
#include "command.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/eed.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/property.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kHelp[] =
    "Usage: drawbase properties [--profile FILE] [--kind KIND] [--set NAME VALUE]...\n"
    "                           [--add NAME VALUE]... [--eed GROUP VALUE]... [--all]\n\n"
    "Starts an application with its own profile, makes a drawing with the profile's defaults and\n"
    "one graphic in it (a polyline of three points unless --kind says otherwise), applies the\n"
    "options in the order given, then lists the properties that apply to the graphic: ID, script\n"
    "name, level, type and value (entry IDs read as names), then its custom properties and its\n"
    "extended entity data.\n\n"
    "Options:\n"
    "  --profile FILE      profile file (a bare name lives in the profile folder, see\n"
    "                      DRAWBASE_PROFILE_DIR); default \"drawbase-properties.xml\"\n"
    "  --kind KIND         polyline, text, arc, group, viewport or eed (extended entity data)\n"
    "  --set NAME VALUE    set a property by its script name (PenColor, PenWidth, Layer ...): a\n"
    "                      number, or a text; a text names an entry for the properties that hold\n"
    "                      one (PenStyle CONTINUOUS, Layer 0)\n"
    "  --add NAME VALUE    attach a custom property (a number or a text)\n"
    "  --eed GROUP VALUE   (kind eed) append an entry of group 1000 ... 1072 from its text form\n"
    "                      (1004: hexadecimal digits, 1005: a hexadecimal handle)\n"
    "  --all               list every built-in property, also those that do not apply\n\n"
    "Example:\n"
    "  drawbase properties --set PenColor 5 --set PenStyle CONTINUOUS --add Weight 3.5\n\n"
    "Exit codes: 0 success, 1 a property could not be set or read, 2 bad usage.\n";

// Options collected from the command line. The `--set`, `--add` and `--eed` pairs each keep their
// command-line order and are applied list by list in that order. The default kind makes a
// polyline.
struct Options {
  std::string profile = "drawbase-properties.xml";
  int kind = DB_GRF_TYPE_GENERAL;
  std::vector<std::pair<std::string, std::string>> sets, adds, eeds;
  bool all = false;
};

// Returns 0 for an unknown name, which Run reports as a usage error.
int KindOf(const std::string& name) {
  if (name == "polyline") return DB_GRF_TYPE_GENERAL;
  if (name == "text") return DB_GRF_TYPE_TEXT;
  if (name == "arc") return DB_GRF_TYPE_ARC;
  if (name == "group") return DB_GRF_TYPE_GROUP;
  if (name == "viewport") return DB_GRF_TYPE_VIEWPORT;
  if (name == "eed") return DB_GRF_TYPE_EED;
  return 0;
}

std::string Narrow(BSTR b) {
  if (!b) return "";
  // The length comes from DbSysStringLen rather than a terminator, and CDbString then converts the
  // UTF-16 text. A null BSTR gives an empty string.
  std::u16string w(reinterpret_cast<const char16_t*>(b), DbSysStringLen(b));
  CDbString s(w.c_str());
  return s.c_str() ? s.c_str() : "";
}

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string Show(const VARIANT& v) {
  // Only the first dimension is read, from its lower bound upward: a lower bound of 1 with 3
  // elements reads indices 1, 2 and 3. Each BSTR element is a copy that is freed after conversion.
  // Elements other than BSTR and R8 leave an empty slot between the commas.
  if (v.vt & VT_ARRAY) {
    if (!v.parray) return "[]";
    std::string out = "[";
    for (uint32_t i = 0; i < v.parray->rgsabound[0].cElements; ++i) {
      int32_t at = v.parray->rgsabound[0].lLbound + int32_t(i);
      if (i) out += ", ";
      if ((v.vt & VT_TYPEMASK) == VT_BSTR) {
        BSTR b = nullptr;
        DbSafeArrayGetElement(v.parray, &at, &b);
        out += Narrow(b);
        DbSysFreeString(b);
      } else if ((v.vt & VT_TYPEMASK) == VT_R8) {
        double d = 0;
        DbSafeArrayGetElement(v.parray, &at, &d);
        out += Number(d);
      }
    }
    return out + "]";
  }
  switch (v.vt) {
    case VT_BSTR: return "\"" + Narrow(v.bstrVal) + "\"";
    case VT_R8: return Number(v.dblVal);
    case VT_R4: return Number(v.fltVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_UI2: return std::to_string(v.uiVal);
    case VT_UI1: return std::to_string(v.bVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_UI4: return std::to_string(int32_t(v.ulVal));  // colours and entry IDs: -1, -2 ... read as such
    case VT_BOOL: return v.boolVal ? "true" : "false";
    default: return "(type " + std::to_string(v.vt) + ")";
  }
}

const char* TypeName(VARTYPE t) {
  // The array bit is masked off, so an array of numbers shows as its element type. Only BSTR
  // arrays get a "[]" suffix.
  switch (t & VT_TYPEMASK) {
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_BSTR: return (t & VT_ARRAY) ? "BSTR[]" : "BSTR";
    case VT_UI1: return "UI1";
    case VT_UI2: return "UI2";
    case VT_UI4: return "UI4";
    case VT_VARIANT: return "VARIANT[]";
    default: return "-";
  }
}

// A value from the command line: a number, else a text.
int SetValue(HGRAPHIC g, DWORD id, const std::string& value) {
  double number = 0;
  // "5" is sent as the number 5.0, and "CONTINUOUS" is sent as text, which goes to
  // GraphicSetProperty as VT_LPSTR.
  if (cli::ParseNumber(value, &number)) return GraphicSetProperty(g, id, VT_R8, &number, 0);
  return GraphicSetProperty(g, id, VT_LPSTR, value.c_str(), 0);
}

void PrintOne(HGRAPHIC g, DWORD id, LONG level) {
  char name[128] = {};
  GraphicPropertyName(g, id, name, sizeof name, 0);
  VARIANT v{};
  // A read result of 1 prints the value, -1 prints "(not set)", and anything else prints "-". The
  // variant is cleared afterwards in every case.
  int read = GraphicGetPropertyEx(g, id, 1, VT_VARIANT, &v, 0);
  std::printf("%10u  %-28s %2d  %-9s %s\n", unsigned(id), name, int(level), TypeName(GraphicPropertyType(g, id, 1)),
              read == 1 ? Show(v).c_str() : read == -1 ? "(not set)" : "-");
  DbVariantClear(&v);
}

void PrintEed(HGRAPHIC g) {
  // A graphic without an extended-data table prints nothing at all, not even the heading.
  HTABLE table = GraphicGetEED(g);
  if (!table) return;
  std::printf("extended entity data (entry, group, size, value):\n");
  DWORD cursor = 0;
  for (DWORD e = TableEntryFirst(table, &cursor); e; e = TableEntryNext(table, &cursor)) {
    LONG group = EEDGetGroup(table, e);
    char text[600] = {};
    DB_UINT_PTR data = reinterpret_cast<DB_UINT_PTR>(TableEntryGetData(table, e, nullptr));
    // The entry is formatted from its group and raw data into a 600-byte buffer. If the formatting
    // fails, "-" is printed instead.
    if (!EEDToPtr(WORD(group), text, data, sizeof text, 1)) std::strcpy(text, "-");
    std::printf("%6u  %4d  %3u  %s\n", unsigned(e), int(group), unsigned(EEDGetSize(table, e)), text);
  }
}

int Run(const std::vector<std::string>& args) {
  if (cli::WantsHelp(args)) {
    std::fputs(kHelp, stdout);
    return cli::kOk;
  }
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool two = a == "--set" || a == "--add" || a == "--eed";
    bool one = a == "--profile" || a == "--kind";
    // For example, `--set A` has size 2 at i = 0, so i + 2 >= 2 and it is rejected. `--set A B`
    // has size 3 and passes.
    if ((one && i + 1 >= args.size()) || (two && i + 2 >= args.size()))
      return cli::UsageError("properties: " + a + " needs " + (two ? "two values" : "a value"));
    if (a == "--profile") {
      o.profile = args[++i];
    } else if (a == "--kind") {
      o.kind = KindOf(args[++i]);
      if (!o.kind) return cli::UsageError("properties: unknown kind '" + args[i] + "'");
    } else if (two) {
      // Chooses the list that matches the option. Both values are stored and skipped together.
      auto& list = a == "--set" ? o.sets : a == "--add" ? o.adds : o.eeds;
      list.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else if (a == "--all") {
      o.all = true;
    } else {
      return cli::UsageError("properties: unknown option '" + a + "' (see 'drawbase properties --help')");
    }
  }
  // The extended-data option only makes sense for an eed graphic, so the combination is checked
  // before anything is started.
  if (!o.eeds.empty() && o.kind != DB_GRF_TYPE_EED) return cli::UsageError("properties: --eed needs --kind eed");
  if (o.profile.empty()) return cli::UsageError("properties: --profile needs a file name");

  CDbString_w wprofile(o.profile.c_str());
  // The application is started with the chosen profile, and every later setting comes from it.
  AppStruct* app = AppNewEx(nullptr, nullptr, wprofile.c_str(), 0, u"drawbase properties", 0, 0, nullptr);
  if (!app) return cli::Failure("properties: the application could not be started");
  // Holds the address of `app` so AppDispose runs on every return from this point, including the
  // failure returns below.
  struct Release {
    AppStruct** app;
    ~Release() { AppDispose(app); }
  } release{&app};
  HDRAWING drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
  if (!drawing) return cli::Failure("properties: the drawing could not be made");
  // The model root is created only when the new drawing does not already have one.
  if (!DrawingGetModelRoot(drawing) && !DrawingCreateRootGraphic(drawing))
    return cli::Failure("properties: the drawing has no model tree");
  HGRAPHIC g = GraphicNewEx(app, 0, o.kind, nullptr, 0);
  if (!g || !GraphicAdd(DrawingGetModelRoot(drawing), g)) return cli::Failure("properties: the graphic could not be made");
  // Only a polyline gets vertices: three points, (0,0), (40,0) and (40,30). Other kinds are listed
  // as made.
  if (o.kind == DB_GRF_TYPE_GENERAL) {
    const double points[3][2] = {{0, 0}, {40, 0}, {40, 30}};
    for (const auto& p : points) {
      VertexStruct v{};
      v.x = p[0], v.y = p[1];
      GraphicVertexAdd(g, &v);
    }
  }

  int status = cli::kOk;
  // Each `--set` is tried in turn. A failure is reported and recorded in the status but does not
  // stop the remaining options.
  for (const auto& [name, value] : o.sets) {
    const char* names[] = {name.c_str()};
    LONG id = -1;
    if (!GraphicGetIDsOfNames(g, names, 1, 0, &id)) {
      std::fprintf(stderr, "drawbase: properties: no property '%s'\n", name.c_str());
      status = cli::kFailed;
    } else if (!SetValue(g, DWORD(id), value)) {
      std::fprintf(stderr, "drawbase: properties: %s could not be set to '%s'\n", name.c_str(), value.c_str());
      status = cli::kFailed;
    }
  }
  for (const auto& [name, value] : o.adds) {
    // The variant owns the BSTR it may hold and is cleared after each attempt. `wide` is only the
    // source of that copy.
    VARIANT v{};
    double number = 0;
    CDbString_w wide(value.c_str());
    if (cli::ParseNumber(value, &number)) {
      v.vt = VT_R8;
      v.dblVal = number;
    } else {
      v.vt = VT_BSTR;
      v.bstrVal = DbSysAllocString(wide.c_str());
    }
    if (!GraphicAddProperty(g, name.c_str(), &v)) {
      std::fprintf(stderr, "drawbase: properties: custom property '%s' could not be attached\n", name.c_str());
      status = cli::kFailed;
    }
    DbVariantClear(&v);
  }
  for (const auto& [group_text, value] : o.eeds) {
    double group = 0;
    DB_UINT_PTR data = 0;
    // The group is checked against the allowed range, then truncated to an integer: 1040.5 passes
    // the check and is used as group 1040.
    bool ok = cli::ParseNumber(group_text, &group) && group >= DB_EED_GROUP_FIRST && group <= DB_EED_GROUP_LAST;
    // The groups whose value is a block or a vertex have no value without one.
    const int code = int(group);
    const bool held = code == 1000 || code == 1001 || code == 1003 || code == 1004 || (code >= 1010 && code <= 1033);
    if (ok) {
      data = EEDFromPtr(WORD(group), value.c_str(), nullptr, 1);
      // For the groups that need a value, data 0 means the text could not be converted. For the
      // other groups, 0 is accepted as a value.
      ok = data != 0 || !held;
    }
    if (ok) {
      DWORD entry = EEDNew(GraphicGetEED(g), WORD(group), data);
      if (!entry) {
        // The entry was not made: its value goes back.
        HTABLE scratch = TableNew("properties_eed", 5, 0, 1, 2, 0);
        DWORD e = EEDNew(scratch, WORD(group), data);
        EEDDisposeData(scratch, e);
        TableDispose(&scratch, 0);
        ok = false;
      }
    }
    if (!ok) {
      std::fprintf(stderr, "drawbase: properties: extended data %s '%s' could not be appended\n", group_text.c_str(),
                   value.c_str());
      status = cli::kFailed;
    }
  }

  std::printf("properties of a graphic of kind %d (ID, name, level, type, value):\n", o.kind);
  // The count sizes the buffer, but the map returns its own count, and only that many IDs are
  // used.
  DWORD count = GraphicPropertyCountEx(g, DB_PROP_MASK_BUILTIN | DB_PROP_MASK_METHOD);
  std::vector<DWORD> ids(count);
  count = GraphicPropertyMapEx(g, ids.data(), DB_PROP_MASK_BUILTIN | DB_PROP_MASK_METHOD);
  for (DWORD i = 0; i < count; ++i) {
    LONG level = 0;
    // The enable query supplies the level. With `--all`, properties that do not apply are printed
    // too, with whatever level the query left.
    if (GraphicGetPropertyEnable(g, ids[i], 0, &level) || o.all) PrintOne(g, ids[i], level);
  }
  DWORD custom = GraphicPropertyCountEx(g, DB_PROP_MASK_CUSTOM);
  if (custom) {
    std::printf("custom properties (%u serialized bytes):\n", unsigned(GraphicGetCustomDataSize(g)));
    std::vector<DWORD> cids(custom);
    custom = GraphicPropertyMapEx(g, cids.data(), DB_PROP_MASK_CUSTOM);
    // Custom properties are always printed at level 3.
    for (DWORD i = 0; i < custom; ++i) PrintOne(g, cids[i], 3);
  }
  PrintEed(g);
  return status;
}

}  // namespace

DRAWBASE_COMMAND("properties", "set and list a graphic's properties, custom properties and extended data", kHelp,
                 &Run);
