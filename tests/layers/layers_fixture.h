// Shared helpers of the layer tests: an application on a profile of its own with one drawing,
// and a recorder of the notifications a table sends.
#pragma once

#include <drawbase/app.h>
#include <drawbase/colour.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/layerset.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace layers_test {

inline std::string ProfileDir() {
  const char* dir = std::getenv("DRAWBASE_PROFILE_DIR");
  std::string d = dir ? dir : "/tmp/drawbase-layers-test";
  std::filesystem::create_directories(d);
  return d;
}

// An application on a profile file of its own (removed first unless `fresh` is false) with one
// drawing made with the profile's defaults.
struct LayerApp {
  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  std::string profile;

  explicit LayerApp(const std::string& name, bool fresh = true) {
    profile = ProfileDir() + "/" + name + ".xml";
    if (fresh) std::filesystem::remove(profile);
    std::u16string p(profile.begin(), profile.end());
    app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"LayerTest", 0, 0, nullptr);
    if (app) drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
  }
  ~LayerApp() { AppDispose(&app); }
  LayerApp(const LayerApp&) = delete;
  LayerApp& operator=(const LayerApp&) = delete;

  HTABLE Layers() const { return LayerGetHandle(drawing); }
  HTABLE Sets() const { return LSTableGetHandle(drawing); }
  HTABLE Colours() const { return NamedColorsGetHandle(app); }
  HPROFILE OpenProfile() const { return dbLoadPrivateProfile(0, nullptr, profile.c_str()); }
};

inline std::u16string Name(HDRAWING d, DWORD id) {
  WCHAR buf[4096] = {};
  LayerGetName(d, id, buf, 4096);
  return buf;
}

inline DWORD Add(HDRAWING d, const std::u16string& name, LONG color = 5) {
  return LayerNew(d, name.c_str(), 1, 0, 0, color, 1, 0, 0.0, -1);
}

// One delivered notification: its code, flags, and the integer of parameter 1 (an ID).
struct Heard {
  DWORD code;
  WORD flags;
  DWORD id;
  DWORD count;
};

// Records what `object` announces for the given codes while it lives.
class Recorder {
 public:
  Recorder(const void* object, std::vector<DWORD> codes) : object_(object), codes_(std::move(codes)) {
    for (DWORD c : codes_) cookies_.push_back(NotifyEngineAdviseDbNotify(object_, &Hear, DB_UINT_PTR(this), 1, c));
  }
  ~Recorder() {
    for (size_t i = 0; i < codes_.size(); ++i) NotifyEngineUnadviseDbNotify(object_, cookies_[i], nullptr, 1, codes_[i]);
  }
  std::vector<DWORD> Codes() const {
    std::vector<DWORD> out;
    for (const Heard& h : heard) out.push_back(h.code);
    return out;
  }
  std::vector<Heard> heard;

 private:
  static LONG Hear(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
    DWORD id = count > 1 && params[1].var.vt == VT_UI4 ? params[1].var.ulVal : 0;
    reinterpret_cast<Recorder*>(user)->heard.push_back({code, flags, id, count});
    return 0;
  }
  const void* object_;
  std::vector<DWORD> codes_;
  std::vector<void**> cookies_;
};

}  // namespace layers_test
