// Opening and saving drawing files from the command line through the installed filters, and a
// summary of what a drawing holds.
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>

#include <string>

namespace cli {

// An application started for file work: its profile lives in the profile folder
// ("drawbase-files.xml"), its filters come from the plug-in folders.
struct FileSession {
  AppStruct* app = nullptr;
  FileSession();
  ~FileSession();
  FileSession(const FileSession&) = delete;
  FileSession& operator=(const FileSession&) = delete;
  // A new drawing with its roots; null when it could not be made.
  DrawingStruct* NewDrawing();
};

// Reads `path` into the drawing's roots with the filters that claim its extension; empty on
// success, else the filter's error text.
std::string OpenFile(FileSession& session, DrawingStruct* drawing, const std::string& path);
// Saves the drawing's roots to `path` with the filter of its extension.
std::string SaveFile(FileSession& session, DrawingStruct* drawing, const std::string& path);

// The drawing's graphic counts: per root, per kind, and vertices.
struct GraphicCounts {
  unsigned long long model = 0, paper = 0, vertices = 0;
  unsigned long long by_kind[256] = {};
};
GraphicCounts CountGraphics(DrawingStruct* drawing);
// Text between the library's wide form (UTF-16) and the command line's UTF-8.
std::string Utf8(const std::u16string& wide);
std::u16string Utf16(const std::string& text);

// A graphic kind's name ("general", "arc" ...).
const char* KindName(int kind);

}  // namespace cli
