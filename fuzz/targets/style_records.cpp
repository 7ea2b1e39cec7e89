// The line style and brush style tables of a drawing loading a section of style records from a
// profile file they did not write, then saving them.
//
// Input: one byte (bit 0: brush styles, not line styles), then the profile file; the section
// read is "Fuzz_Styles".
//
// Properties:
//   - a load that fails (section missing, profile unreadable) leaves the table as it was: its
//     save writes the same records as before the load;
//   - what a load made saves, and the saved section loads into the table of a new drawing and
//     saves again to the same records, byte for byte.
#include "fuzz_support.h"

#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>

#include <string>

namespace {

constexpr const char* kSection = "Fuzz_Styles";

struct Kind {
  HTABLE (*table)(HDRAWING);
  LONG (*load)(HTABLE, HPROFILE, const char*);
  LONG (*save)(HTABLE, HPROFILE, const char*);
};

LONG SaveLines(HTABLE t, HPROFILE p, const char* s) { return LineStyleSaveToINI(t, p, s, nullptr, 0, 0, 0); }
LONG SaveBrushes(HTABLE t, HPROFILE p, const char* s) { return BrushStyleSaveToINI(t, p, s, 0, 0, 0); }

const Kind kLines{LineStyleGetHandle, LineStyleTableLoadSectionFromINI, SaveLines};
const Kind kBrushes{BrushStyleGetHandle, BrushStyleTableLoadSectionFromINI, SaveBrushes};

HDRAWING NewDrawing() {
  HDRAWING d = AppDrawingNewEx(fuzz::Application(), 1, 0, 0, 1);
  FUZZ_CHECK(d != nullptr, "no drawing");
  return d;
}

// The records a save of the table writes, as the text of the written file.
std::string Saved(const Kind& kind, HTABLE table, const std::string& name, LONG* written) {
  const std::string path = fuzz::ScratchPath(name);
  fuzz::RemoveScratchFiles(path);
  HPROFILE p = dbLoadPrivateProfile(0, fuzz::ScratchFolder().c_str(), name.c_str());
  *written = kind.save(table, p, kSection);
  dbDisposePrivateProfile(&p);
  return fuzz::ReadScratchFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Kind& kind = (data[0] & 1) ? kBrushes : kLines;
  fuzz::WriteScratchFile(fuzz::ScratchPath("styles.xml"), data + 1, size - 1);

  HDRAWING first = NewDrawing();
  HTABLE table = kind.table(first);
  LONG before_count = 0;
  const std::string before = Saved(kind, table, "before.xml", &before_count);
  HPROFILE input = dbLoadPrivateProfile(DB_PROFILE_READONLY, fuzz::ScratchFolder().c_str(), "styles.xml");
  LONG loaded = kind.load(table, input, kSection);
  dbDisposePrivateProfile(&input);

  LONG written = 0;
  const std::string saved = Saved(kind, table, "saved.xml", &written);
  if (loaded < 0) {
    FUZZ_CHECK(written == before_count && saved == before, "a failed load changed the table");
  } else {
    FUZZ_CHECK(written >= 0, "the loaded styles do not save");
    HDRAWING second = NewDrawing();
    HPROFILE back = dbLoadPrivateProfile(DB_PROFILE_READONLY, fuzz::ScratchFolder().c_str(), "saved.xml");
    FUZZ_CHECK(kind.load(kind.table(second), back, kSection) == written, "the saved section loads another count");
    dbDisposePrivateProfile(&back);
    LONG again = 0;
    const std::string resaved = Saved(kind, kind.table(second), "resaved.xml", &again);
    FUZZ_CHECK(again == written && resaved == saved,
               "saved:\n" + fuzz::Printable(saved) + "\nafter a load and a save:\n" + fuzz::Printable(resaved));
    DrawingDispose(&second);
  }
  DrawingDispose(&first);
  return 0;
}
