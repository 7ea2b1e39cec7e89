// The automation wrapper interface that applications, drawings, graphics, vertices, viewports
// and cameras may carry. The record holds one reference (released when the record is
// disposed) and tells the wrapper of changes through its fourth slot with a change code and a
// pointer-sized datum.
//
// Threads: the library calls a record's wrapper on the thread that is changing the record (the
// thread that owns its drawing or application).
#ifndef DRAWBASE_WRAPPER_H
#define DRAWBASE_WRAPPER_H

#include <drawbase/types.h>

DRAWBASE_BEGIN_C

typedef struct DbWrapper DbWrapper;

/* The slots in order; the first three follow the usual reference-counted interface rules. */
typedef struct DbWrapperVtbl {
  HRESULT (*QueryInterface)(DbWrapper* self, const DbGuid* iid, void** out);
  uint32_t (*AddRef)(DbWrapper* self);
  uint32_t (*Release)(DbWrapper* self);
  /* Fourth slot: a change of the wrapped record (graphics: 11 parent changed, 14 vertices
   * changed, 15 copied with identity; vertices: 22 joined or left a graphic). */
  HRESULT (*OnChange)(DbWrapper* self, int32_t code, DB_INT_PTR data);
} DbWrapperVtbl;

struct DbWrapper {
  const DbWrapperVtbl* vtbl;
};
/* In C++ an object deriving from IDbUnknown (automation.h) whose first own virtual function is
 * `HRESULT OnChange(int32_t code, DB_INT_PTR data)` has this layout and may be stored as a
 * wrapper by casting its address. */

/* Change codes told to graphic and vertex wrappers. */
#define DB_WRAPPER_PARENT_CHANGED 11
#define DB_WRAPPER_VERTICES_CHANGED 14
#define DB_WRAPPER_COPIED 15
#define DB_WRAPPER_VERTEX_OWNER_CHANGED 22

DRAWBASE_END_C

#endif /* DRAWBASE_WRAPPER_H */
