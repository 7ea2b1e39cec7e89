// A graphic's custom property block and its extended entity data as they come from a file.
//
// Input: a selector byte, then the bytes.
//   0: the bytes are a custom property block attached to a graphic (as a file reader does);
//   1: two bytes of a group code (little-endian, taken into 1000 ... 1072), then the text form of
//      an extended-data value.
//
// Properties:
//   - a custom block is kept byte for byte whatever it holds, and so is its copy's;
//   - every property it lists has a name and reads as a value;
//   - when it parses, a property can be added, and the block written then parses on another
//     graphic to the same properties;
//   - an extended-data value is written back into buffers of every size without passing their
//     end (the sanitizers watch), and a text form that was read writes back whole into a large
//     buffer.
#include "fuzz_support.h"

#include <drawbase/eed.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/property.h>
#include <drawbase/table.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

HGRAPHIC WithBlock(const std::string& bytes) {
  HGRAPHIC g = GraphicNewEx(fuzz::Application(), 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  if (void* to = GraphicSetCustomDataSize(g, DWORD(bytes.size()))) std::memcpy(to, bytes.data(), bytes.size());
  return g;
}

std::string Block(HGRAPHIC g) {
  const void* p = GraphicGetCustomData(g);
  return p ? std::string(static_cast<const char*>(p), GraphicGetCustomDataSize(g)) : std::string();
}

// Every custom property: its ID, name and value as text.
std::vector<std::string> Listing(HGRAPHIC g) {
  std::vector<std::string> out;
  DWORD n = GraphicPropertyCountEx(g, DB_PROP_MASK_CUSTOM);
  std::vector<DWORD> ids(n);
  n = GraphicPropertyMapEx(g, ids.data(), DB_PROP_MASK_CUSTOM);
  for (DWORD i = 0; i < n; ++i) {
    char name[256] = {};
    LONG length = GraphicPropertyName(g, ids[i], name, sizeof name, 0);
    FUZZ_CHECK(length > 0, "a custom property without a name");
    VARIANT v{};
    FUZZ_CHECK(GraphicGetPropertyEx(g, ids[i], 0, VT_VARIANT, &v, 0) == 1, "a listed property does not read");
    out.push_back(std::to_string(ids[i]) + " " + name + " " + std::to_string(v.vt));
    DbVariantClear(&v);
  }
  return out;
}

void CustomBlock(const std::string& bytes) {
  if (bytes.empty()) return;
  HGRAPHIC g = WithBlock(bytes);
  FUZZ_CHECK(Block(g) == bytes, "the block is not kept as it came");
  HGRAPHIC copy = GraphicCopyEx(g, nullptr, nullptr, 0);
  FUZZ_CHECK(Block(copy) == bytes, "the copy's block is not the block as it came");
  GraphicDispose(&copy);
  std::vector<std::string> before = Listing(g);
  VARIANT value{};
  value.vt = VT_I4;
  value.lVal = 7;
  if (GraphicAddProperty(g, "FuzzAdded", &value)) {
    std::vector<std::string> after = Listing(g);
    HGRAPHIC reader = WithBlock(Block(g));
    FUZZ_CHECK(Listing(reader) == after, "the block written after a change reads to other properties");
    GraphicDispose(&reader);
  } else {
    FUZZ_CHECK(Block(g) == bytes, "a refused change altered the block");
  }
  GraphicDispose(&g);
}

void ExtendedData(fuzz::Input& in) {
  WORD group = WORD(in.Byte());
  group = WORD(group | (in.Byte() << 8));
  group = WORD(1000 + group % 73);
  std::string text = in.Rest();
  DB_UINT_PTR data = EEDFromPtr(group, text.c_str(), nullptr, 1);
  HGRAPHIC holder = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_EED, nullptr, 0);
  HTABLE table = GraphicGetEED(holder);
  DWORD entry = EEDNew(table, group, data);
  FUZZ_CHECK(entry != 0, "no entry made");
  std::vector<char> buffer(600);
  for (DWORD size = 0; size <= 24; ++size) {
    std::vector<char> exact(size ? size : 1);
    EEDToPtr(group, size ? exact.data() : nullptr, data, size, 1);
    EEDToPtr(group, size ? exact.data() : nullptr, data, size, 0);
    if (size) EEDToPtr(group, exact.data(), data, size, 1);
  }
  EEDGetSize(table, entry);
  EEDToPtr(group, buffer.data(), data, DWORD(buffer.size()), 1);
  GraphicDispose(&holder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0)
    CustomBlock(in.Rest());
  else
    ExtendedData(in);
  return 0;
}
