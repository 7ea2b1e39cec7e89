// The native format: round trips, damaged and hostile files, and saves that fail or are cut
// short at every write step.
#include "fileio/drawing_fixture.h"

#include <drawbase/colour.h>
#include <drawbase/layer.h>
#include <drawbase/storage.h>

#include <fstream>
#include <random>

using namespace fileiotest;

namespace {

// Native reuses FileFixture and adds Write for crafting files byte by byte.
class Native : public FileFixture {
 protected:
  void Write(const std::string& path, const std::string& bytes) {
    // trunc drops any earlier, longer content, so no leftover bytes follow the crafted ones.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// CRC-32 (the chunk checksum) for crafting files.
uint32_t Crc(const std::string& bytes, uint32_t crc = 0) {
  // This is the bitwise, reflected CRC-32, inverted before and after, so Crc("123456789") is
  // 0xCBF43926 and Crc(b, Crc(a)) equals Crc(a + b), which lets a checksum continue across pieces.
  crc = ~crc;
  for (unsigned char b : bytes) {
    crc ^= b;
    // (0u - (crc & 1)) is all ones when the low bit is set and zero otherwise, which applies the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

template <typename T>
void Put(std::string& s, T v) {
  // Appends the raw bytes of v in host byte order, with no conversion.
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A chunk is a 4-byte tag, a uint32 version, a uint64 payload length, the payload, and a uint32
// CRC over head and payload together. With a 4-byte payload that is 4 + 4 + 8 + 4 + 4 = 24 bytes.
std::string Chunk(const char* tag, const std::string& payload, uint32_t version = 1) {
  // Exactly the first four characters of tag are taken, so "END " keeps its trailing space.
  std::string head(tag, 4);
  Put(head, version);
  Put(head, uint64_t(payload.size()));
  std::string out = head + payload;
  // Crc(payload, Crc(head)) carries the checksum on from the head into the payload.
  Put(out, Crc(payload, Crc(head)));
  return out;
}

std::string Header(uint32_t version = 1) {
  // An 8-byte signature, then a uint32 version and a uint32 zero, for 16 bytes in all.
  std::string h("DBDRAW\r\n", 8);
  Put(h, version);
  Put(h, uint32_t(0));
  return h;
}

// A graphic record of the tree chunk: kind, flags, no matrix, no reference point.
std::string Record(uint8_t type, uint32_t children, const std::vector<double>& xyz = {}) {
  std::string r;
  Put(r, type);
  Put(r, uint32_t(0x13));  // flags
  Put(r, uint32_t(0));     // regeneration method
  Put(r, uint32_t(0));     // id
  Put(r, int32_t(0));      // layer
  for (int i = 0; i < 6; ++i) Put(r, uint32_t(0));  // styles and style words
  Put(r, int32_t(-2));
  Put(r, uint16_t(0));
  Put(r, uint16_t(0));
  for (int i = 0; i < 4; ++i) Put(r, uint32_t(0));
  Put(r, uint8_t(0));
  Put(r, uint8_t(0));
  Put(r, uint32_t(0));  // no custom property block
  // Writes the vertex count, then for each complete triple in xyz a uint16 0xF3, a uint32 0 and
  // three doubles; any one or two values left over are not written.
  Put(r, uint32_t(xyz.size() / 3));
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
    Put(r, uint16_t(0xF3));
    Put(r, uint32_t(0));
    Put(r, xyz[i]);
    Put(r, xyz[i + 1]);
    Put(r, xyz[i + 2]);
  }
  // The child count ends the record, and the tests place that many child records right after it.
  Put(r, children);
  return r;
}

std::string File(const std::vector<std::string>& chunks) {
  // Writes the header, then the given chunks in order, then an "END " chunk whose payload is the
  // number of chunks before it.
  std::string f = Header();
  for (const std::string& c : chunks) f += c;
  std::string end;
  Put(end, uint32_t(chunks.size()));
  return f + Chunk("END ", end);
}

}  // namespace

TEST_F(Native, RoundTripKeepsTreesIdentifiersTablesAndStyles) {
  Doc doc(NewApp());
  FillDrawing(doc.app, doc.drawing);
  std::string path = root + "/demo.dbd";
  char error[256] = "";
  ASSERT_EQ(Save(doc, path, error, sizeof error), 1) << error;
  // The description is taken after the save, so it records the drawing exactly as saved.
  std::string expected = Describe(doc.app, doc.drawing);

  Doc back(NewApp());
  ASSERT_EQ(Open(back, path, error, sizeof error), 1) << error;
  EXPECT_EQ(Describe(back.app, back.drawing), expected);
  // Identifiers are found again through the maps.
  HGRAPHIC first = GraphicFirst(back.model(), nullptr, 0, DB_GRF_MASK_ALL);
  DB_UINT_PTR pos = 0;
  first = GraphicFirst(back.model(), &pos, 0, DB_GRF_MASK_ALL);
  ASSERT_NE(first, nullptr);
  // The id read back must map to the same graphic through the drawing's map.
  EXPECT_EQ(DrawingMapGetGraphic(back.drawing, first->id), first);
  HVERTEX v = GraphicVertexAt(first, 1);
  // The vertex at index 1 may be absent or carry no id, so only an id that is present is checked.
  if (v && v->id) {
    EXPECT_EQ(DrawingMapGetVertex(back.drawing, v->id), v);
  }
  // Saving what was read gives the same bytes.
  std::string again = root + "/again.dbd";
  // Saving the drawing that was read back must give identical bytes, which holds only if saving is
  // deterministic and reading lost nothing.
  ASSERT_EQ(Save(back, again), 1);
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(path));
}

TEST_F(Native, CompoundFileKeepsTheDrawingInItsContentsStream) {
  Doc doc(NewApp());
  FillDrawing(doc.app, doc.drawing, 5);
  std::string path = root + "/demo.dbs";
  // Copying the chars widens the ASCII path to UTF-16.
  std::u16string wpath(path.begin(), path.end());
  char error[256] = "";
  ASSERT_EQ(GraphicStgSaveEx(doc.model(), doc.drawing, doc.app, wpath.c_str(), nullptr, nullptr, error, sizeof error,
                             DB_FILTER_SELECT_EXTENSION, 0, nullptr),
            1)
      << error;
  // The saved file must be recognised as a compound storage file.
  EXPECT_EQ(DbStgIsStorageFile(wpath.c_str()), DB_S_OK);
  Doc back(NewApp());
  ASSERT_EQ(GraphicStgOpenEx(nullptr, back.drawing, back.app, wpath.c_str(), nullptr, nullptr, error, sizeof error,
                             DB_FILTER_SELECT_EXTENSION, 0, 0),
            1)
      << error;
  // Describe compares the whole drawings, layers and tables included, not just the model tree.
  EXPECT_EQ(Describe(back.app, back.drawing), Describe(doc.app, doc.drawing));
  // Neither a storage nor a path: nothing to open.
  EXPECT_EQ(GraphicStgOpenEx(nullptr, back.drawing, back.app, nullptr, nullptr, nullptr, error, sizeof error, 0x20, 0,
                             0),
            0);
  EXPECT_STREQ(error, "Can't open stream");
}

TEST_F(Native, DamagedFilesFailClearlyAndChangeNothing) {
  Doc doc(NewApp());
  FillDrawing(doc.app, doc.drawing, 30);
  std::string good_path = root + "/good.dbd";
  ASSERT_EQ(Save(doc, good_path), 1);
  const std::string good = ReadWholeFile(good_path);

  Doc target(NewApp());
  const std::string before = Describe(target.app, target.drawing);
  std::string bad = root + "/bad.dbd";
  // A fixed seed makes the 60 damaged copies the same on every run.
  std::mt19937 rng(9);
  std::vector<std::string> files;
  // The cuts fall inside the 16-byte header, at its end, early in the chunks, at a third, at half,
  // and near the end, down to one byte short.
  for (std::size_t cut : {std::size_t(8), std::size_t(16), std::size_t(40), good.size() / 3, good.size() / 2,
                          good.size() - 5, good.size() - 1})
    files.push_back(good.substr(0, cut));
  for (int i = 0; i < 60; ++i) {
    std::string b = good;
    // The first 8 bytes are spared so the signature stays intact, and an XOR with 1..255 always
    // changes the byte.
    b[8 + rng() % (b.size() - 8)] ^= char(1 + rng() % 255);
    files.push_back(b);
  }
  for (const std::string& f : files) {
    Write(bad, f);
    char error[256] = "";
    EXPECT_EQ(Open(target, bad, error, sizeof error), 0);
    // Every case must report damage, whether the cut or flip hits a length, a checksum or the
    // data.
    EXPECT_NE(std::string(error).find("damaged"), std::string::npos) << error;
  }
  // The failed opens left the target as it was.
  EXPECT_EQ(Describe(target.app, target.drawing), before);
}

TEST_F(Native, HostileFilesAreRefusedWithAReason) {
  Doc target(NewApp());
  const std::string before = Describe(target.app, target.drawing);
  std::string deep = std::string(1, char(1));  // a model tree
  // 300 groups, each with one child, then a leaf, make 301 levels.
  for (int i = 0; i < 300; ++i) deep += Record(DB_GRF_TYPE_GROUP, 1);
  deep += Record(DB_GRF_TYPE_GENERAL, 0);
  // Claims a child count of 0xFFFFFFFF with no child records after it.
  std::string huge_count = std::string(1, char(1)) + Record(1, 0xFFFFFFFFu);
  // The second coordinate of the vertex is NaN.
  std::string nan = std::string(1, char(1)) + Record(1, 1) + Record(11, 0, {0, std::nan(""), 0});
  // Kind 99 is not a known kind of graphic.
  std::string bad_kind = std::string(1, char(1)) + Record(1, 1) + Record(99, 0);
  std::string table;
  Put(table, uint32_t(6));
  Put(table, uint32_t(7));
  table += "_Views_";
  Put(table, uint16_t(2));
  Put(table, uint8_t(3));
  Put(table, uint32_t(1));
  Put(table, uint32_t(1));
  Put(table, uint32_t(2));
  table += "\xC3\x28";  // not UTF-8
  Put(table, uint8_t(0));
  Put(table, uint32_t(0));
  // A chunk head declares a payload of 2^60 bytes with nothing after it.
  std::string too_long = Header() + "TREE";
  Put(too_long, uint32_t(1));
  Put(too_long, uint64_t(1) << 60);
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"deep nesting", File({Chunk("TREE", deep)}), "nested deeper"},
      {"huge child count", File({Chunk("TREE", huge_count)}), "exceeds"},
      {"a coordinate that is no number", File({Chunk("TREE", nan)}), "finite"},
      {"an unknown kind of graphic", File({Chunk("TREE", bad_kind)}), "unknown kind"},
      {"a name that is not UTF-8", File({Chunk("TABL", table)}), "text"},
      {"a chunk longer than the file", too_long, "longer than the file"},
      {"no end chunk", Header() + Chunk("TREE", std::string(1, char(1)) + Record(1, 0)), "cut short"},
      {"a newer version", Header(2), "newer"},
  };
  std::string path = root + "/hostile.dbd";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(path, c.file);
    char error[256] = "";
    EXPECT_EQ(Open(target, path, error, sizeof error), 0);
    // Each case must fail with an error containing its reason.
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
  }
  EXPECT_EQ(Describe(target.app, target.drawing), before);

  // An unknown chunk is skipped; what is known is read.
  std::string tree = std::string(1, char(1)) + Record(1, 1) + Record(11, 0, {1, 2, 3, 4, 5, 6});
  Write(path, File({Chunk("ZZZZ", "future"), Chunk("TREE", tree)}));
  // The unknown ZZZZ chunk comes first; it is skipped and the tree is still read, so the model
  // gains one graphic.
  ASSERT_EQ(Open(target, path), 1);
  EXPECT_EQ(Children(target.model()), 1u);
}

TEST_F(Native, SavingOntoAnUnwritablePlaceKeepsTheOldFile) {
  Doc doc(NewApp());
  FillDrawing(doc.app, doc.drawing, 3);
  std::string file = root + "/plain.txt";
  Write(file, "a file, not a folder");
  // One path is in a missing folder and the other treats a plain file as a folder; both saves must
  // fail with an error naming the file.
  for (const std::string& path : {root + "/no/such/folder/x.dbd", file + "/x.dbd"}) {
    char error[256] = "";
    EXPECT_EQ(Save(doc, path, error, sizeof error), 0);
    EXPECT_NE(std::string(error).find("x.dbd"), std::string::npos) << error;
  }
  // The failing saves left plain.txt untouched.
  EXPECT_EQ(ReadWholeFile(file), "a file, not a folder");
}

// Every step of a save (creating the temporary file, each write, the flush, the rename) fails
// in turn, as a full disk or a crash would: the old file stays whole, nothing is left beside it.
TEST_F(Native, ASaveCutShortAtAnyStepLeavesTheOldFile) {
  Doc old_doc(NewApp());
  FillDrawing(old_doc.app, old_doc.drawing, 2);
  std::string path = root + "/target.dbd";
  // This small drawing, saved first, is the old file that every failing save must leave intact.
  ASSERT_EQ(Save(old_doc, path), 1);
  const std::string old_bytes = ReadWholeFile(path);

  Doc doc(NewApp());
  // 3000 graphics make the save take many write steps.
  FillDrawing(doc.app, doc.drawing, 3000);
  // 0 turns failure injection off, so this save completes and its steps can be counted.
  DBAPITestFailFileWriteAt(0);
  std::string probe = root + "/count.dbd";
  ASSERT_EQ(Save(doc, probe), 1);
  uint64_t steps = DBAPITestFileWriteSteps();
  ASSERT_GE(steps, 4u);
  const std::string new_bytes = ReadWholeFile(probe);
  for (uint64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE(k);
    // Fails step k of the save, for every k up to the counted total; each attempt must fail with a
    // message and leave old_bytes in place.
    DBAPITestFailFileWriteAt(k);
    char error[256] = "";
    EXPECT_EQ(Save(doc, path, error, sizeof error), 0);
    EXPECT_NE(std::string(error), "");
    EXPECT_EQ(ReadWholeFile(path), old_bytes);
  }
  DBAPITestFailFileWriteAt(0);
  // After the loop, no temporary file remains beside the target.
  for (const auto& e : fs::directory_iterator(root))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // A save without injection now replaces the file with the same bytes that the counting save
  // wrote to another path.
  ASSERT_EQ(Save(doc, path), 1);
  EXPECT_EQ(ReadWholeFile(path), new_bytes);
}

// The demo's drawing saved through the native filters and read into a second drawing comes
// back identical (kinds, flags, identifiers, layers, vertices).
TEST_F(Native, TheDemoDrawingReadsBackIdentical) {
  for (const char* name : {"/demo.dbd", "/demo.dbs"}) {
    // The demo saves 3000 graphics to the given path, reads them back and reports the comparison;
    // both the plain and the compound extension are run.
    CliResult r = RunCli({"demo", "--graphics", "3000", "--quiet", "--save", root + name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("read back: identical"), std::string::npos) << r.out;
  }
}

// Layers come back by name with their state, and every graphic stays on its layer, even when
// deleted layers left gaps in the saved IDs or the drawing read into already has layers.
TEST_F(Native, LayersComeBackAndGraphicsStayOnThem) {
  Doc doc(NewApp());
  const DWORD a = LayerNew(doc.drawing, u"A", 1, 0, 0, DB_COLOR_PALETTE(1), 1, 0, 0.0, -1);
  const DWORD gone = LayerNew(doc.drawing, u"Gone", 1, 0, 0, DB_COLOR_PALETTE(2), 1, 0, 0.0, -1);
  const DWORD c = LayerNew(doc.drawing, u"C", 0, 1, 1, DB_COLOR_PALETTE(5), 1, 7, 0.25, -1);
  ASSERT_TRUE(a && gone && c);
  // Disposing Gone leaves a gap between the IDs of A and C.
  ASSERT_EQ(LayerDispose(doc.drawing, gone), 1);
  // AddGraphic returns the graphic, so its layer can be set to the layer's ID straight away.
  AddGraphic(doc.drawing, doc.model(), DB_GRF_TYPE_GENERAL, {0, 0, 0, 1, 1, 0})->layer = int32_t(a);
  AddGraphic(doc.drawing, doc.model(), DB_GRF_TYPE_GENERAL, {0, 0, 0, 2, 2, 0})->layer = int32_t(c);
  std::string path = root + "/layers.dbd";
  char error[256] = "";
  ASSERT_EQ(Save(doc, path, error, sizeof error), 1) << error;

  Doc back(NewApp());
  // The drawing read into already has a layer of its own, so the saved IDs are taken.
  ASSERT_TRUE(LayerNew(back.drawing, u"Mine", 1, 0, 0, DB_COLOR_PALETTE(4), 1, 0, 0.0, -1));
  ASSERT_EQ(Open(back, path, error, sizeof error), 1) << error;
  std::vector<std::string> names;
  DB_UINT_PTR pos = 0;
  // Graphics come back in saved order, so their layer names must read A, then C.
  for (HGRAPHIC g = GraphicFirst(back.model(), &pos, 0, DB_GRF_MASK_ALL); g; g = GraphicNext(back.model(), &pos, 0, DB_GRF_MASK_ALL)) {
    WCHAR w[64] = {};
    // The name is looked up by the ID stored in the graphic, so this holds only if the read
    // remapped the saved IDs to the new layers.
    LayerGetName(back.drawing, DWORD(g->layer), w, 64);
    names.emplace_back(w, w + std::char_traits<char16_t>::length(w));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
  const DWORD c2 = LayerGetID(back.drawing, u"C");
  ASSERT_TRUE(c2);
  // C's state matches the values given to LayerNew: hidden, frozen, read-only, palette colour 5,
  // order 7 and width 0.25.
  EXPECT_FALSE(LayerGetVisible(back.drawing, c2));
  EXPECT_TRUE(LayerGetFrozen(back.drawing, c2));
  EXPECT_TRUE(LayerGetReadOnly(back.drawing, c2));
  EXPECT_EQ(LayerGetColor(back.drawing, c2), DB_COLOR_PALETTE(5));
  EXPECT_EQ(LayerGetOrder(back.drawing, c2), 7);
  EXPECT_EQ(LayerGetWidth(back.drawing, c2), 0.25);
  // A layer deleted before the save does not reappear.
  EXPECT_EQ(LayerGetID(back.drawing, u"Gone"), 0u);
  // The reader's own layer survives the read.
  EXPECT_TRUE(LayerGetID(back.drawing, u"Mine"));
}
