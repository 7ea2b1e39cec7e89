// The library's calls into the undo module that are not exported.
#pragma once

namespace drawbase::foundation {

// Releases the undo module's per-print-space structure that a print-space table entry holds
// (when the print space is deleted, and when an external reference is read). Forwarded to the
// module's "apiUndoRecordStructDispose"; 0 without the module or the entry.
int UndoRecordStructDispose(void* record);

}  // namespace drawbase::foundation
