// Style changes reach subscribers of the style tables with the parameters a subscriber needs
// to follow them, and to undo them: a disposal replayed backwards brings the style back.
#include "tables/styles_fixture.h"

#include <drawbase/dbnfapi.h>

#include <cstring>
#include <functional>

using namespace styles_test;

namespace {

// One delivered notification as Record decodes it. Parameter 1 gives the ID only when it holds a
// VT_UI4. From parameter 2 on, a later BSTR replaces an earlier one in name, a byte array is
// copied whole into bytes, and every by-reference pointer is appended to objects in parameter
// order.
struct Seen {
  DWORD code = 0;
  DWORD count = 0;
  WORD flags = 0;
  DWORD id = 0;
  std::u16string name;
  std::vector<unsigned char> bytes;
  std::vector<void*> objects;
};

// Every notification delivered to one subscriber, in arrival order, plus an optional hook that
// runs only for deliveries flagged as reverse.
struct Subscriber {
  std::vector<Seen> seen;
  std::function<void(const Seen&, DbnfParam*)> on_reverse;
};

// Callback handed to the notify engine. The user value is the Subscriber address given at advise
// time. Parameter 0 is never read, and it always returns 0.
LONG Record(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* p, WORD flags) {
  auto* sub = reinterpret_cast<Subscriber*>(user);
  Seen s;
  s.code = code;
  s.count = count;
  s.flags = flags;
  // The count check comes first so a delivery with fewer than two parameters never reads p[1].
  if (count > 1 && p[1].var.vt == VT_UI4) s.id = p[1].var.ulVal;
  for (DWORD i = 2; i < count; ++i) {
    if (p[i].var.vt == VT_BSTR) s.name = p[i].var.bstrVal;
    if (p[i].var.vt == (VT_ARRAY | VT_UI1)) {
      auto* bytes = static_cast<unsigned char*>(p[i].var.parray->pvData);
      // The byte count comes from the first bound of the array, so only one-dimensional byte
      // arrays are read correctly.
      s.bytes.assign(bytes, bytes + p[i].var.parray->rgsabound[0].cElements);
    }
    if (p[i].var.vt == (VT_BYREF | VT_VOID)) s.objects.push_back(p[i].var.byref);
  }
  sub->seen.push_back(s);
  // The event is appended before the hook runs, so seen already ends with it. The hook also gets
  // the raw parameters.
  if ((flags & NFF_REVERSE) && sub->on_reverse) sub->on_reverse(s, p);
  return 0;
}

// Subscribes Record to the add, delete, change and rename events of one table for the Watch's
// lifetime. The address of sub is handed to the engine as the user value, so the Watch has to stay
// where it was built while it is advised.
struct Watch {
  HTABLE table;
  Subscriber sub;
  void** cookies;
  explicit Watch(HTABLE t) : table(t) {
    // The 4 is the number of event codes that follow in the variadic list. The destructor passes
    // the same list back with the cookies returned here.
    cookies = NotifyEngineAdviseDbNotify(t, &Record, reinterpret_cast<DB_UINT_PTR>(&sub), 4, DWORD(NFE_TBL_PROP_ADD),
                                         DWORD(NFE_TBL_PROP_DELETE), DWORD(NFE_TBL_PROP_CHANGE),
                                         DWORD(NFE_TBL_PROP_RENAME));
  }
  ~Watch() {
    NotifyEngineUnadviseDbNotify(table, cookies, nullptr, 4, DWORD(NFE_TBL_PROP_ADD), DWORD(NFE_TBL_PROP_DELETE),
                                 DWORD(NFE_TBL_PROP_CHANGE), DWORD(NFE_TBL_PROP_RENAME));
  }
};

// Checks the parameter count and contents of each event. An add carries the ID and the live
// record. An overwrite carries the old name, a byte copy of the old record and the live record. A
// disposal carries the name and the last record bytes. A copy under a new name gives a change
// followed by a rename.
TEST(StyleNotify, LineStyleAddOverwriteDisposeAndRename) {
  StyleApp s("ntf_lines");
  HTABLE t = s.Lines();
  Watch w(t);
  const double a[] = {0.5, -0.25}, b[] = {1.0, -1.0};
  LONG id = LineStyleNew(t, u"Dash", 0, 1, 2, a);
  ASSERT_EQ(w.sub.seen.size(), 1u);
  EXPECT_EQ(w.sub.seen[0].code, DWORD(NFE_TBL_PROP_ADD));
  EXPECT_EQ(w.sub.seen[0].count, 3u);
  EXPECT_EQ(w.sub.seen[0].id, DWORD(id));
  EXPECT_EQ(w.sub.seen[0].objects.at(0), TableEntryGetData(t, DWORD(id), nullptr));

  // Snapshot taken before the overwrite, so the announced bytes can be compared with the record as
  // it was.
  LineStyleStruct before = *static_cast<const LineStyleStruct*>(TableEntryGetData(t, DWORD(id), nullptr));
  // "dash" matches "Dash" under the table's case rule, so this overwrites entry id instead of
  // adding one. The announced name is still the stored "Dash".
  EXPECT_EQ(LineStyleNewEx(t, u"dash", 0, 1, 2, b, nullptr), id);
  ASSERT_EQ(w.sub.seen.size(), 2u);
  const Seen& change = w.sub.seen[1];
  EXPECT_EQ(change.code, DWORD(NFE_TBL_PROP_CHANGE));
  EXPECT_EQ(change.count, 5u);
  EXPECT_EQ(change.name, u"Dash");
  ASSERT_EQ(change.bytes.size(), sizeof(LineStyleStruct));
  EXPECT_EQ(std::memcmp(change.bytes.data(), &before, sizeof before), 0);
  EXPECT_EQ(change.objects.at(0), TableEntryGetData(t, DWORD(id), nullptr));

  // The record just before disposal; the delete event has to carry exactly these bytes.
  LineStyleStruct last = *static_cast<const LineStyleStruct*>(TableEntryGetData(t, DWORD(id), nullptr));
  ASSERT_EQ(LineStyleDispose(t, id), 1);
  ASSERT_EQ(w.sub.seen.size(), 3u);
  const Seen& gone = w.sub.seen[2];
  EXPECT_EQ(gone.code, DWORD(NFE_TBL_PROP_DELETE));
  EXPECT_EQ(gone.count, 4u);
  EXPECT_EQ(gone.name, u"Dash");
  ASSERT_EQ(gone.bytes.size(), sizeof(LineStyleStruct));
  EXPECT_EQ(std::memcmp(gone.bytes.data(), &last, sizeof last), 0);

  LONG src = LineStyleNew(t, u"Src", 0, 1, 2, a);
  LONG other = LineStyleNew(t, u"Other", 0, 1, 0, nullptr);
  // Cleared so that only the events raised by LineStyleCopy are counted below.
  w.sub.seen.clear();
  LineStyleCopy(t, src, other, u"Renamed");
  ASSERT_EQ(w.sub.seen.size(), 2u);
  EXPECT_EQ(w.sub.seen[0].code, DWORD(NFE_TBL_PROP_CHANGE));
  EXPECT_EQ(w.sub.seen[1].code, DWORD(NFE_TBL_PROP_RENAME));
  EXPECT_EQ(w.sub.seen[1].name, u"Renamed");
}

// A subscriber that undoes: on a disposal delivered backwards it makes the style again from the
// name and the copy of the record.
TEST(StyleNotify, ReverseReplayRestoresADisposedLineStyle) {
  // The Watch is made after the style, so the style's own add is never recorded.
  StyleApp s("ntf_reverse_lines");
  HTABLE t = s.Lines();
  const double a[] = {0.75, -0.25, 0.0, -0.25};
  LONG id = LineStyleNew(t, u"Center", 0, 1, 4, a);
  Watch w(t);
  // Only a delete rebuilds the style, from the announced name and the record bytes. This keeps any
  // other event delivered while the hook runs from doing anything.
  w.sub.on_reverse = [t](const Seen& seen, DbnfParam*) {
    if (seen.code != NFE_TBL_PROP_DELETE) return;
    LineStyleStruct r;
    ASSERT_EQ(seen.bytes.size(), sizeof r);
    std::memcpy(&r, seen.bytes.data(), sizeof r);
    LineStyleNewEx(t, seen.name.c_str(), r.flags, r.alignment, r.count, r.items, r.shapes);
  };
  {
    // Inside the scope the style is gone. The test finds it again only after the scope closes, so
    // the reversed delivery and the rebuild happen at scope exit.
    NotifyRecordScope scope(t);
    scope.SetReverse(TRUE);
    ASSERT_EQ(LineStyleDispose(t, id), 1);
    EXPECT_EQ(LineStyleGetID(t, u"Center"), 0);
  }
  LONG back = LineStyleGetID(t, u"Center");
  ASSERT_GT(back, 0);
  EXPECT_EQ(LineStyleGetDLItems(t, back), 4);
  // The length is the sum of the absolute item values: 0.75 + 0.25 + 0 + 0.25 = 1.25.
  EXPECT_EQ(LineStyleGetPatternLength(t, back), 1.25);
  EXPECT_EQ(LineStyleGetAlignment(t, back), 1u);
}

// Brush records own their patterns, so the announced bytes must decode into a full deep copy,
// which BrushStyleDataFromBytes rebuilds.
TEST(StyleNotify, BrushStylesAnnounceDeepCopies) {
  StyleApp s("ntf_brushes");
  HTABLE t = s.Brushes();
  DWORD id = BrushStyleNew(t, u"Hatch", DB_BRUSH_LINES);
  const double d1[] = {1.0, -0.5}, d2[] = {0.25, -0.25};
  BrushStyleAddPattern(t, id, BrushPatternNew(0.5, 1, 2, 0, 0.1, 2, d1));
  BrushStyleAddPattern(t, id, BrushPatternNew(1.0, 0, 0, 0.1, 0, 2, d2));
  // Deep copy of the two-pattern record, taken before the Watch exists, to compare later with the
  // record that the overwrite announces.
  BrushStyleStruct* before = BrushStyleDataCopy(static_cast<const BrushStyleStruct*>(TableEntryGetData(t, id, nullptr)));
  Watch w(t);
  w.sub.on_reverse = [t](const Seen& seen, DbnfParam*) {
    if (seen.code != NFE_TBL_PROP_DELETE) return;
    BrushStyleStruct* r = BrushStyleDataFromBytes(seen.bytes.data(), DWORD(seen.bytes.size()));
    ASSERT_NE(r, nullptr);
    DWORD again = BrushStyleNew(t, seen.name.c_str(), r->flags);
    BrushStyleSwitchData(t, again, r);
    BrushStyleDataDisposeEx(r, 1);
  };

  // An overwrite announces the old record as a deep copy.
  DWORD same = BrushStyleNew(t, u"HATCH", DB_BRUSH_LINES);
  EXPECT_EQ(same, id);
  ASSERT_EQ(w.sub.seen.size(), 1u);
  EXPECT_EQ(w.sub.seen[0].code, DWORD(NFE_TBL_PROP_CHANGE));
  BrushStyleStruct* old = BrushStyleDataFromBytes(w.sub.seen[0].bytes.data(), DWORD(w.sub.seen[0].bytes.size()));
  ASSERT_NE(old, nullptr);
  // A throwaway table used to compare two records. The announced old record goes into p1 and the
  // pre-overwrite copy into p2, and BrushStyleCheck on p1 is expected to report p2. The data is
  // cleared before the table is disposed without data.
  HTABLE probe = TableNew("ntf_probe", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
  DWORD p1 = BrushStyleNew(probe, u"a", 0), p2 = BrushStyleNew(probe, u"b", 0);
  BrushStyleSwitchData(probe, p1, old);
  BrushStyleSwitchData(probe, p2, before);
  EXPECT_EQ(BrushStyleCheck(probe, p1, nullptr), p2);
  BrushStyleTableClear(probe, 1);
  TableDispose(&probe, FALSE);
  BrushStyleDataDisposeEx(old, 1);
  BrushStyleDataDisposeEx(before, 1);

  // Disposal, replayed backwards, brings the bitmap style back.
  DWORD bits = BrushStyleNew(t, u"Bits", DB_BRUSH_BITMAP);
  const unsigned char bytes[] = {0xAA, 0x55, 0x00, 0xFF, 0x10};
  // Five bitmap bytes; BrushStyleGetBitmap on the rebuilt style must return the same 5 bytes.
  BrushStyleSetBitmap(t, bits, DB_BRUSH_BITMAP, bytes, 5, 0);
  {
    NotifyRecordScope scope(t);
    scope.SetReverse(TRUE);
    ASSERT_EQ(BrushStyleDispose(t, bits), 1);
  }
  DWORD back = BrushStyleGetID(t, u"Bits");
  ASSERT_NE(back, 0u);
  void* block = nullptr;
  ASSERT_EQ(BrushStyleGetBitmap(t, back, &block), 5);
  EXPECT_EQ(std::memcmp(block, bytes, 5), 0);
  const Seen& gone = w.sub.seen[w.sub.seen.size() - 2];  // the re-made style's add came after
  EXPECT_EQ(gone.code, DWORD(NFE_TBL_PROP_DELETE));
  EXPECT_EQ(gone.count, 4u);
  EXPECT_EQ(gone.name, u"Bits");
}

// Each buffer is refused with null. Cases: a lines record with 100 trailing bytes that form no
// whole pattern; a bitmap header claiming 10 bytes with only 4 behind it; 3 bytes, fewer than the
// header; a null buffer; and a pattern claiming 40 items with none following.
TEST(StyleNotify, DataFromBytesRefusesWhatIsNoRecord) {
  BrushStyleStruct head{};
  head.flags = DB_BRUSH_LINES;
  std::vector<unsigned char> lines(sizeof head + 100, 0);
  std::memcpy(lines.data(), &head, sizeof head);
  EXPECT_EQ(BrushStyleDataFromBytes(lines.data(), DWORD(lines.size())), nullptr);  // not whole lines
  head.flags = DB_BRUSH_BITMAP;
  head.size = 10;
  std::vector<unsigned char> bitmap(sizeof head + 4, 0);
  std::memcpy(bitmap.data(), &head, sizeof head);
  EXPECT_EQ(BrushStyleDataFromBytes(bitmap.data(), DWORD(bitmap.size())), nullptr);  // fewer bytes than said
  EXPECT_EQ(BrushStyleDataFromBytes(bitmap.data(), 3), nullptr);
  EXPECT_EQ(BrushStyleDataFromBytes(nullptr, 64), nullptr);
  head.flags = DB_BRUSH_LINES;
  head.size = 0;
  BrushPatternStruct bad{};
  bad.count = 40;
  std::vector<unsigned char> one(sizeof head + sizeof bad);
  std::memcpy(one.data(), &head, sizeof head);
  std::memcpy(one.data() + sizeof head, &bad, sizeof bad);
  EXPECT_EQ(BrushStyleDataFromBytes(one.data(), DWORD(one.size())), nullptr);
}

}  // namespace
