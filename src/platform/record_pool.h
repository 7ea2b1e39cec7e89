// Fixed-size record pools: one pool per record kind, created when the library loads. A pool
// hands out zero-filled blocks of its record size from chunks of `growth` blocks and takes
// them back on a free list; record creators rely on the zero fill for every field they do not
// set. Allocation goes through the library's failure injection like every other allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace drawbase::platform {

enum class PoolKind : int { Graphic, Vertex, Matrix, Extents, Viewport, Facet, Camera, ACISData, Count };

// Block sizes of the pools. A record type that lives in a pool asserts that it fits:
// static_assert(sizeof(GraphicStruct) <= kPoolBlockSize[int(PoolKind::Graphic)]).
inline constexpr std::size_t kPoolBlockSize[int(PoolKind::Count)] = {
    296,  // Graphic: GraphicStruct
    80,   // Vertex: VertexStruct
    128,  // Matrix: MatrixStruct, 16 doubles
    72,   // Extents: ExtentsStruct
    640,  // Viewport: sizeof the viewport record
    128,  // Facet
    160,  // Camera: sizeof the camera record
    128,  // ACISData
};

class RecordPool {
 public:
  RecordPool(const char* name, std::size_t block_size, std::size_t growth);
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A zero-filled block, or null (result code 1) when memory is exhausted.
  void* Alloc();
  // Returns a block taken from this pool; null is a no-op.
  void Free(void* block);

  const char* name() const { return name_; }
  std::size_t block_size() const { return block_size_; }
  std::size_t live() const;      // blocks handed out and not yet returned
  std::size_t capacity() const;  // blocks in all chunks

 private:
  struct FreeNode { FreeNode* next; };
  bool Grow();

  const char* name_;
  std::size_t block_size_;
  std::size_t growth_;
  mutable std::mutex mutex_;
  FreeNode* free_ = nullptr;
  std::vector<void*> chunks_;
  std::size_t live_ = 0;
  std::size_t capacity_ = 0;
};

// The pool of a record kind; the pools exist from library load to unload.
RecordPool& Pool(PoolKind kind);

}  // namespace drawbase::platform
