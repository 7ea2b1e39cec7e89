// drawbase regen: the regeneration methods installed for an application, with their
// properties, and a graphic of one method made with given property values and regenerated.
#include "command.h"

#include <drawbase/app.h>
#include <drawbase/automation.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/regen.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shared by `--help` and by the registration at the end of the file.
const char kHelp[] =
    "Usage: drawbase regen [--method NAME [--set PROPERTY=VALUE ...]] [--json]\n\n"
    "Starts an application, which registers the regeneration methods of the \"Regens\" folders\n"
    "(the one beside the library and the \"Regens\" folder of each absolute DRAWBASE_PLUGIN_PATH\n"
    "entry), and lists them: ID, name, kind, first property ID, description, and each method's\n"
    "properties (ID, name, value type).\n\n"
    "With --method, makes a graphic of that method in a new drawing, sets the given properties in\n"
    "their order, regenerates the graphic and prints its properties and the children the method\n"
    "built, with their vertices.\n\n"
    "Options:\n"
    "  --method NAME           the method to make a graphic of (names ignore case)\n"
    "  --set PROPERTY=VALUE    a property value: a number, or text the method reads itself\n"
    "  --json                  print the result as one JSON object\n\n"
    "Examples:\n"
    "  drawbase regen\n"
    "  drawbase regen --method RegularPolygon --set Sides=8 --set Radius=2.5 --set Rotation=22.5\n"
    "  drawbase regen --method Spiral --set Turns=1.5 --set Pitch=0.2 --json\n";

// 15 significant digits: 2.5 prints as "2.5" and 1.0 prints as "1".
std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Matches the whole type, so an array type falls through to "other".
const char* TypeName(VARTYPE t) {
  switch (t) {
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "BOOL";
    case VT_UI1: return "UI1";
    case VT_UI2: return "UI2";
    case VT_UI4: return "UI4";
    default: return "other";
  }
}

const char* KindName(int kind) {
  switch (kind) {
    case DB_REGEN_KIND_NATIVE: return "native";
    case DB_REGEN_KIND_PLACEHOLDER: return "placeholder";
    default: return "unsupported";
  }
}

// One property of a regeneration method, as collected by Properties for both the listing and the
// graphic printout.
struct Property {
  DWORD id;
  std::string name;
  VARTYPE type;
};

// `g` is null when List asks for a method's properties in general; Make passes the graphic. A
// count of zero or less returns an empty list. The loop trusts the count returned by the map call.
std::vector<Property> Properties(HAPP app, uint32_t method, HGRAPHIC g) {
  std::vector<Property> out;
  int32_t count = RegenMethodPropertyCount(app, method, g);
  if (count <= 0) return out;
  std::vector<DWORD> ids(size_t(count), 0);
  int32_t n = RegenMethodPropertyMap(app, method, g, ids.data());
  for (int32_t i = 0; i < n; ++i) {
    char name[256] = {};
    RegenMethodGetPropertyName(app, method, g, ids[size_t(i)], name, sizeof name, 0);
    out.push_back({ids[size_t(i)], name, RegenMethodGetPropertyType(app, method, g, ids[size_t(i)], 0)});
  }
  return out;
}

// The property is read as BSTR. A failed read, or a result that is not a BSTR, leaves "?".
std::string Text(HAPP app, uint32_t method, HGRAPHIC g, DWORD property) {
  VARIANT v;
  DbVariantInit(&v);
  std::string out = "?";
  if (RegenMethodGetPropertyEx(app, method, g, property, 1, VT_BSTR, &v) == 1 && v.vt == VT_BSTR) {
    CDbString s(v.bstrVal);
    out = s.c_str() ? s.c_str() : "";
  }
  DbVariantClear(&v);
  return out;
}

// Walks table 8 of the application and collects the method IDs first, so the header can state how
// many there are.
int List(HAPP app, bool json) {
  HTABLE table = AppGetTableEx(app, 8);
  std::vector<DWORD> ids;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) ids.push_back(id);
  // In JSON mode everything is built in `out` and printed once at the end, closing the array and
  // the object.
  std::string out = json ? "{\"methods\":[" : "";
  if (!json) std::printf("%zu regeneration method(s) (ID, name, kind, first property ID, description):\n", ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    uint32_t id = ids[i];
    char name[256] = {}, description[512] = {};
    RegenMethodName(app, id, name, sizeof name);
    RegenMethodDescription(app, id, description, sizeof description);
    int kind = RegenMethodGetType(app, id);
    DWORD base = RegenMethodGetBaseID(app, id, nullptr);
    std::vector<Property> props = Properties(app, id, nullptr);
    if (json) {
      // Each element after the first is prefixed with a comma, based on its index in the list.
      out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(id) + ",\"name\":" + cli::Json(name) +
             ",\"kind\":" + cli::Json(KindName(kind)) + ",\"baseID\":" + std::to_string(base) +
             ",\"description\":" + cli::Json(description) + ",\"properties\":[";
      for (size_t p = 0; p < props.size(); ++p)
        out += std::string(p ? "," : "") + "{\"id\":" + std::to_string(props[p].id) + ",\"name\":" +
               cli::Json(props[p].name) + ",\"type\":" + cli::Json(TypeName(props[p].type)) + "}";
      out += "]}";
    } else {
      std::printf("%6u  %-20s %-12s %8u  %s\n", id, name, KindName(kind), base, description);
      for (const Property& p : props) std::printf("          %8u  %-20s %s\n", p.id, p.name.c_str(), TypeName(p.type));
    }
  }
  if (json) std::printf("%s]}\n", out.c_str());
  return cli::kOk;
}

// Sets one property from its text: a number as VT_R8, anything else as text.
bool SetFromText(HAPP app, uint32_t method, HGRAPHIC g, DWORD property, const std::string& value) {
  double number = 0;
  // The set counts as done only when RegenMethodSetProperty returns exactly 1. In the text branch
  // the BSTR copy is freed whatever the result.
  if (cli::ParseNumber(value, &number)) return RegenMethodSetProperty(app, method, g, property, VT_R8, &number, 0) == 1;
  CDbString_w wide(value.c_str());
  BSTR text = DbSysAllocString(wide.c_str());
  int done = RegenMethodSetProperty(app, method, g, property, VT_BSTR, text, 0);
  DbSysFreeString(text);
  return done == 1;
}

int Make(HAPP app, const std::string& method_name, const std::vector<std::pair<std::string, std::string>>& sets,
         bool json) {
  // 0 means no installed method has that name.
  uint32_t method = RegenMethodFromName(app, method_name.c_str());
  if (!method) return cli::Failure("regen: no regeneration method named \"" + method_name + "\" is installed");
  HDRAWING drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
  // The root graphic is created before the method's graphic is added to it.
  if (!drawing || !DrawingCreateRootGraphic(drawing)) return cli::Failure("regen: the drawing could not be made");
  HGRAPHIC g = RegenMethodNewGraphic(drawing, method, DB_GRF_TYPE_GENERAL, nullptr, 0);
  if (!g || !GraphicAdd(DrawingGetModelRoot(drawing), g)) return cli::Failure("regen: the graphic could not be made");
  for (const auto& [name, value] : sets) {
    const char* names[] = {name.c_str()};
    int32_t id = -1;
    // The lookup's return value is not used. An unknown name is detected by `id` still holding -1.
    RegenMethodGetIDsOfNames(app, method, g, names, 1, 0, &id);
    if (id == -1) return cli::Failure("regen: method \"" + method_name + "\" has no property \"" + name + "\"");
    if (!SetFromText(app, method, g, DWORD(id), value))
      return cli::Failure("regen: " + name + "=" + value + " was refused by the method");
  }
  // The graphic is flagged dirty before GraphicRegen. A `result` still 0 after regeneration is
  // reported as a failure.
  GraphicSetDirty(g, 1);
  int result = 0;
  GraphicRegen(g, &result);
  if (!result) return cli::Failure("regen: the graphic could not be regenerated");

  std::string out;
  char real_name[256] = {};
  // The name is read back from the method ID, so output shows the registered spelling even if
  // `--method` used different case.
  RegenMethodName(app, method, real_name, sizeof real_name);
  if (json) {
    out = "{\"method\":" + cli::Json(real_name) + ",\"properties\":{";
  } else {
    std::printf("graphic of %s\nproperties:\n", real_name);
  }
  std::vector<Property> props = Properties(app, method, g);
  for (size_t p = 0; p < props.size(); ++p) {
    std::string value = Text(app, method, g, props[p].id);
    if (json) {
      double number = 0;
      // In JSON a value that parses as a number is written bare, otherwise as a string: "8"
      // becomes 8 and "abc" becomes "abc".
      out += std::string(p ? "," : "") + cli::Json(props[p].name) + ":" +
             (cli::ParseNumber(value, &number) ? Number(number) : cli::Json(value));
    } else {
      std::printf("  %-20s %s\n", props[p].name.c_str(), value.c_str());
    }
  }
  if (json) out += "},\"children\":[";
  DB_UINT_PTR pos = 0;
  int index = 0;
  // `index` advances together with GraphicNext, so each child is numbered from 0 in order. The
  // vertex count `n` is printed only in text mode.
  for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL), ++index) {
    uint32_t n = GraphicVertexCount(c, 0, DB_VRT_MASK_ALL);
    if (json)
      out += std::string(index ? "," : "") + "{\"kind\":" + std::to_string(GraphicGetType(c)) + ",\"vertices\":[";
    else
      std::printf("child %d: kind %d, %u vertices\n", index, GraphicGetType(c), n);
    DB_UINT_PTR vpos = 0;
    int k = 0;
    for (HVERTEX v = GraphicVertexFirst(c, &vpos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(c, &vpos, 0, DB_VRT_MASK_ALL), ++k) {
      if (json)
        out += std::string(k ? "," : "") + "[" + Number(v->x) + "," + Number(v->y) + "," + Number(v->z) + "]";
      else
        std::printf("  %s %s %s\n", Number(v->x).c_str(), Number(v->y).c_str(), Number(v->z).c_str());
    }
    if (json) out += "]}";
  }
  // Closes the children array and the top-level object opened above.
  if (json) std::printf("%s]}\n", out.c_str());
  return cli::kOk;
}

int Run(const std::vector<std::string>& args) {
  std::string method;
  std::vector<std::pair<std::string, std::string>> sets;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--method" || a == "--set") {
      if (i + 1 >= args.size()) return cli::UsageError("regen: " + a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--method") {
        if (v.empty()) return cli::UsageError("regen: --method needs a name");
        method = v;
      } else {
        size_t eq = v.find('=');
        // eq == 0 rejects "=5", which has no property name. "Sides=" is accepted with an empty
        // value.
        if (eq == std::string::npos || eq == 0) return cli::UsageError("regen: --set takes PROPERTY=VALUE, not '" + v + "'");
        sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
      }
    } else {
      return cli::UsageError("regen: unknown argument '" + a + "' (see 'drawbase regen --help')");
    }
  }
  // `--set` values belong to a method's graphic, so they are refused without `--method`.
  if (!sets.empty() && method.empty()) return cli::UsageError("regen: --set needs --method");
  // This command always uses the profile name "drawbase-regen.xml".
  HAPP app = AppNewEx(nullptr, nullptr, u"drawbase-regen.xml", 0, u"drawbase regen", 0, 0, nullptr);
  if (!app) return cli::Failure("regen: the application could not be started");
  // Both List and Make return here, so the application is disposed after their early failures as
  // well.
  int code = method.empty() ? List(app, json) : Make(app, method, sets, json);
  AppDispose(&app);
  return code;
}

}  // namespace

DRAWBASE_COMMAND("regen", "list the regeneration methods and make a graphic of one", kHelp, &Run);
