// A graphic's custom property block: one library block holding a pointer-sized slot for the
// parsed section (a cache of this process, zero in every stored or copied block), the
// serialized size, a state byte and the serialized property-set section:
//
//   offset 0   the parsed section, or null (pointer-sized)
//   offset 8   serialized size (u32)
//   offset 12  state (u8): 255 = the bytes are current; 0 = the parsed section changed since
//   offset 16  the serialized bytes
//
// Changes re-serialize at once, so the bytes a file writer takes are always current. Blocks
// that come from files are untrusted: every size, count, offset and value length is checked
// before anything is read, and a block that fails is kept byte for byte, never parsed, and
// reads as holding no properties.
#pragma once

#include <drawbase/automation.h>
#include <drawbase/graphic.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drawbase::graphics {

inline constexpr std::size_t kCustomHeader = 16;
inline constexpr std::size_t kCustomSizeOffset = 8;
inline constexpr std::size_t kCustomStateOffset = 12;
inline constexpr uint8_t kCustomCurrent = 255;

// The parsed section: the properties in their order.
struct CustomProperty {
  DWORD id = 0;
  std::string name;
  VARIANT value{};
};
struct CustomSection {
  uint32_t tag = 0x43455350;  // "PSEC"
  std::string name = "CustomProperties";
  std::vector<CustomProperty> properties;
  ~CustomSection();
  CustomProperty* Find(DWORD id);
  CustomProperty* FindName(const std::string& name);
};

// The serialized form of a section, and a section from bytes (null when they are malformed).
std::string SerializeSection(const CustomSection& section);
CustomSection* ParseSection(const unsigned char* bytes, std::size_t size);

// The graphic's parsed section (parsed and cached on first use); null when it has no block or
// the block is damaged.
CustomSection* SectionOf(GraphicStruct* g);
// Stores `section` (re-serialized) as the graphic's block, replacing the old one; an empty
// section drops the block. False when memory runs out (the old block stays).
bool StoreSection(GraphicStruct* g, CustomSection* section);
// The graphic's serialized bytes and their size (a damaged block's bytes as attached).
const unsigned char* CustomBytes(const GraphicStruct* g, std::size_t* size);

// A copy of the block for a graphic's copy, with an empty cache slot.
bool CopyCustomBlock(GraphicStruct* to, const GraphicStruct* from);
// Releases the block and its parsed section.
void ReleaseCustomBlock(GraphicStruct* g);

}  // namespace drawbase::graphics
