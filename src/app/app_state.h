// Process-wide state of the application layer: the chain of applications, the register of
// live drawings, and the checks that every exported App* and Drawing* function makes before it
// touches a record (so that a null or already disposed handle is refused, never read).
#pragma once

#include "app/records.h"

#include <cstdint>
#include <string>

namespace drawbase::app {

// The application when `app` is a live application of this process, else null.
AppStruct* LiveApp(AppStruct* app);
// The drawing when `drawing` is a live drawing of this process, else null.
DrawingStruct* LiveDrawing(DrawingStruct* drawing);
inline DrawingStruct* LiveDrawing(const DrawingStruct* drawing) {
  return LiveDrawing(const_cast<DrawingStruct*>(drawing));
}

// The application chain: the newest application first.
void ChainPush(AppStruct* app);
void ChainRemove(AppStruct* app);
AppStruct* ChainHead();
int LiveAppCount();

// The register of live drawings (keyed by handle). Register may fail for lack of memory.
bool RegisterDrawing(DrawingStruct* drawing);
void UnregisterDrawing(DrawingStruct* drawing);
int LiveDrawingCount();
// Clears the application link of every live drawing that still names `app` (drawings made
// for it but never added to its ring outlive it).
void ForgetAppInDrawings(const AppStruct* app);

// Reference counting of the host's wrapper objects (a missing table entry is skipped).
// AddRefWrapper takes a reference; ReleaseWrapper gives one back and clears the slot;
// ReplaceWrapper references the new wrapper, stores it and then releases the old one.
void AddRefWrapper(DbWrapper* wrapper);
void ReleaseWrapper(DbWrapper*& slot);
void ReplaceWrapper(DbWrapper*& slot, DbWrapper* wrapper);

// "%p" of a handle: 16 upper-case hexadecimal digits.
void FormatPrefix(const void* handle, char (&out)[kPrefixSize]);

// Text helpers for the records: DBAPINewEx copies of wide text (null for null or empty text
// when `keep_empty` is false). Allocation failure returns null with result code 1.
char16_t* CopyWide(const char16_t* text);
char16_t* CopyWideFromUtf8(const char* text);
char* CopyNarrow(const char* text);
std::string ToUtf8(const char16_t* text);
std::size_t WideLen(const char16_t* text);

// Copies text out the way the library's text getters do (at most length - 1 characters,
// terminated). Returns the full length; with a null buffer only the length.
int CopyOutFull(const char16_t* text, char16_t* buffer, int length);
int CopyOutFull(const char* text, char* buffer, int length);
// The same, returning the number of characters copied (the drawing's text getters); with a
// null buffer the full length, with a length below 1 zero.
int CopyOutCopied(const char16_t* text, char16_t* buffer, int length);
int CopyOutCopied(const char* text, char* buffer, int length);

}  // namespace drawbase::app
