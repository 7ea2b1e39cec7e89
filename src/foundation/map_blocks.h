// Large blocks of the identifier maps (entry chunks, bucket arrays) kept for reuse.
//
// Maps that are filled, emptied and filled again (regulating maps are rebuilt for every save;
// a drawing's maps come and go with it) would otherwise hand their memory back to the system
// and fault every page in again. Released blocks of the sizes the maps use are kept, up to a
// fixed budget for the process, and handed out again for the same size.
#pragma once

#include <cstddef>

namespace drawbase::foundation {

// A block of `bytes`, reused when one of that size is kept; null and result code 1 on
// failure (the library's failure injection applies to reused blocks too). Not zero-filled.
void* TakeMapBlock(std::size_t bytes);
// Keeps the block for reuse, or releases it when the budget is spent or it is too small or
// too large to be worth keeping. Null is a no-op.
void GiveMapBlock(void* block, std::size_t bytes);
// Releases every kept block; the bytes released.
std::size_t ReleaseKeptMapBlocks();

}  // namespace drawbase::foundation
