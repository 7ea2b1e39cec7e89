// Shared helpers of the style tests: an application with a drawing, profile sections written
// and read as raw record texts, and shape font files written from their documented layout.
#pragma once

#include <drawbase/app.h>
#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/table_store.h>

#include "common/shape_font_image.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace styles_test {

inline std::string ProfileDir() {
  const char* dir = std::getenv("DRAWBASE_PROFILE_DIR");
  std::string d = dir ? dir : "/tmp/drawbase-styles-test";
  std::filesystem::create_directories(d);
  return d;
}

inline std::string U8(const std::u16string& s) {
  CDbString n(s.c_str());
  return n.c_str() ? std::string(n.c_str()) : std::string();
}

// An application on a profile file of its own (removed first), a fonts folder of its own, and
// one drawing made with the profile's defaults.
struct StyleApp {
  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  std::string profile;
  std::string fonts;

  explicit StyleApp(const std::string& name, bool fresh = true) {
    profile = ProfileDir() + "/" + name + ".xml";
    fonts = ProfileDir() + "/" + name + "-fonts";
    if (fresh) std::filesystem::remove(profile);
    std::filesystem::create_directories(fonts);
    std::u16string p(profile.begin(), profile.end());
    app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"StyleTest", 0, 0, nullptr);
    if (!app) return;
    std::u16string f(fonts.begin(), fonts.end());
    AppSetFontsLocation(app, f.c_str());
    drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
  }
  ~StyleApp() { AppDispose(&app); }
  StyleApp(const StyleApp&) = delete;
  StyleApp& operator=(const StyleApp&) = delete;

  HTABLE Lines() const { return LineStyleGetHandle(drawing); }
  HTABLE Brushes() const { return BrushStyleGetHandle(drawing); }
  HTABLE Shapes() const { return ShapeGetHandle(drawing); }
  // A further drawing of the same application, with the profile's defaults.
  HDRAWING NewDrawing() const { return AppDrawingNewEx(app, 1, 0, 0, 1); }
  HPROFILE OpenProfile() const { return dbLoadPrivateProfile(0, nullptr, profile.c_str()); }
};

using Records = std::vector<std::pair<std::string, std::string>>;

// Writes raw records (name, value text) into a section, replacing it.
inline void WriteSection(HPROFILE profile, const char* section, const Records& records) {
  HTABLE t = TableNew("styles_test_raw", 0x104, 0, DB_TABLE_DATA_STRING, 2, FALSE);
  for (const auto& [name, value] : records) {
    char* copy = static_cast<char*>(DBAPINewEx(value.size() + 1));
    std::memcpy(copy, value.c_str(), value.size() + 1);
    TableEntryNew(t, name.c_str(), copy, DWORD(value.size() + 1), FALSE);
  }
  ASSERT_EQ(TableSaveSectionToINI(t, profile, section, 0, FALSE), LONG(records.size()));
  TableDispose(&t, TRUE);
}

// The records of a section as (name, value text), in file order, read through the table store
// module's own entries.
inline Records ReadSection(HPROFILE profile, const char* section) {
  static void* store = dlopen(DRAWBASE_LIB_DIR "/xmltables.so", RTLD_NOW);
  auto get = reinterpret_cast<DbXmlGetProfileSectionFn>(dlsym(store, "xmlGetProfileSection"));
  auto entry = reinterpret_cast<DbXmlTableEntryGetFn>(dlsym(store, "xmlTableEntryGet"));
  auto dispose = reinterpret_cast<DbXmlTableDisposeFn>(dlsym(store, "xmlTableDispose"));
  Records out;
  DbXmlSection* s = get ? get(profile, section, 0) : nullptr;
  if (!s) return out;
  DB_UINT_PTR cursor = 0;
  DbPropertyInfo info{};
  while (entry(s, &cursor, &info)) {
    CDbString name(info.label ? info.label : info.name);
    out.emplace_back(name.c_str() ? name.c_str() : "", info.value ? info.value : "");
    DbPropertyInfoClear(&info);
    info = DbPropertyInfo{};
  }
  dispose(s);
  return out;
}

// ---- shape font files -------------------------------------------------------------------------

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The points of a shape graphic: x, y and whether the pen draws to it.
struct Point {
  double x, y;
  bool draw;
};
inline std::vector<Point> ShapePoints(HTABLE shapes, DWORD id) {
  std::vector<Point> out;
  HGRAPHIC g = ShapeGetGraphic(shapes, id);
  DB_UINT_PTR pos = 0;
  for (HVERTEX v = g ? GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL) : nullptr; v;
       v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL))
    out.push_back({v->x, v->y, (prVertexGetFlags(v) & DB_VRT_VISIBLE) != 0});
  return out;
}

}  // namespace styles_test
