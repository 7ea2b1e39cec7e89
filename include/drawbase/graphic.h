// Graphics: every drawable or structural object of a drawing is one graphic record. Graphics
// form trees: each has an ordered ring of children and a parent; the roots of a drawing point
// to the drawing itself (flag DB_GRF_ROOT).
//
// Threads: graphics are used from the thread that owns their drawing; the trees have no locks.
// Drawings on different threads may make and dispose graphics at once: the record pools that
// graphics come from are safe from any thread.
#ifndef DRAWBASE_GRAPHIC_H
#define DRAWBASE_GRAPHIC_H

#include <drawbase/extents.h>
#include <drawbase/types.h>
#include <drawbase/vertex.h>
#include <drawbase/wrapper.h>

DRAWBASE_BEGIN_C

/* Record marks: the first byte of application, drawing and graphic records. */
#define DB_MARK_APP 1
#define DB_MARK_DRAWING 2
#define DB_MARK_GRAPHIC 3

/* The graphic record, from the "Graphic" record pool. The first four fields (mark, wrapper,
 * flags, extents) form the same header as an extents record. */
struct GraphicStruct {
  uint8_t mark;                 /* DB_MARK_GRAPHIC */
  DbWrapper* wrapper;           /* automation wrapper (codes 11, 14, 15) */
  uint32_t flags;               /* DB_GRF_* bits */
  double extents[6];            /* x min, x max, y min, y max, z min, z max; DBL_MAX when empty */
  uint16_t extents_state;       /* DB_EXTENTS_DETACHED or DB_EXTENTS_RECOMPUTE; under a root
                                   container the child's sector mask */
  uint8_t type;                 /* DB_GRF_TYPE_* */
  uint32_t regen_method;        /* regeneration method ID, 0: none */
  uint32_t id;                  /* identifier within the drawing, 0 when none */
  void* parent;                 /* parent graphic; for a root the owning drawing or owner */
  uint32_t vertex_count;
  VertexStruct* first_vertex;   /* head of the vertex ring */
  uint32_t normal_child_count;  /* children with DB_GRF_NORMAL */
  GraphicStruct* first_child;   /* head of the child ring */
  GraphicStruct* next;          /* circular doubly-linked ring of the parent's children */
  GraphicStruct* prev;
  int32_t layer;                /* layer ID; -1: taken from the style tree */
  DB_UINT_PTR pen;              /* shared style records (1: the default pen) */
  DB_UINT_PTR brush;
  DB_UINT_PTR text_style;
  uint32_t style_word[2];       /* further style references, 0 at creation */
  DB_UINT_PTR style_3d;         /* thickness, body, sub-mesh, material, material image */
  int32_t blueprint_style;      /* -2 at creation */
  uint32_t data_kind;           /* extra data: 4 for an extended-entity-data holder */
  DB_UINT_PTR data;             /* its "GK_EED" table for kind 4 */
  uint16_t undo_refs[2];        /* references held by the undo engine */
  uint16_t notify_refs;         /* counted references held by notification parameters */
  MatrixStruct* matrix;         /* the graphic's transformation, null when none */
  VertexStruct* reference_point;
  uint16_t type_state;          /* per-type bits (0x100: segments only) */
  uint16_t type_state2;
  uint32_t type_word[4];        /* per-type words; a root container: [0] selected children,
                                   [1] unlimited children */
  int32_t regen_lock;           /* regeneration lock count (GraphicRegenLock/Unlock) */
  uint32_t internal_state;      /* DB_GRF_STATE_* bits kept by the graphic module */
  void* type_data[2];           /* per-type records: a container's sector index, a surface
                                   record, a viewport graphic's data */
  void* custom_properties;      /* custom property block, null when none */
  DrawingStruct* mapped_in;     /* the drawing whose identifier maps hold this graphic, so that
                                   a graphic unlinked from its tree still leaves them when
                                   disposed; null when in no map */
};

#ifdef __cplusplus
static_assert(offsetof(GraphicStruct, wrapper) == 8 && offsetof(GraphicStruct, flags) == 16 &&
                  offsetof(GraphicStruct, extents) == 24 &&
                  offsetof(GraphicStruct, extents_state) == 72 &&
                  offsetof(GraphicStruct, type) == 74 &&
                  offsetof(GraphicStruct, regen_method) == 76 && offsetof(GraphicStruct, id) == 80 &&
                  offsetof(GraphicStruct, parent) == 88,
              "graphic record header layout");
static_assert(sizeof(GraphicStruct) == 296, "graphic record layout");
#endif

/* Graphic kinds (the type byte). */
#define DB_GRF_TYPE_CONTAINER 1
#define DB_GRF_TYPE_ARC 2
#define DB_GRF_TYPE_MESH 3
#define DB_GRF_TYPE_VIEWPORT 4
#define DB_GRF_TYPE_BLOCK 5
#define DB_GRF_TYPE_TEXT 6
#define DB_GRF_TYPE_GROUP 7
#define DB_GRF_TYPE_GENERAL 11
#define DB_GRF_TYPE_REGEN_DATA 14
#define DB_GRF_TYPE_OLE 15
#define DB_GRF_TYPE_EED 16
#define DB_GRF_TYPE_INSERT 17
#define DB_GRF_TYPE_SURFACE 18

/* Flag bits of the flags word. */
#define DB_GRF_NORMAL 0x00000001u          /* member of the drawing's database */
#define DB_GRF_CREATED 0x00000002u         /* set at creation */
#define DB_GRF_SELECTED 0x00000004u
#define DB_GRF_OFF 0x00000008u             /* switched off by GraphicSetNormal(graphic, 0) */
#define DB_GRF_EXTENTS_DIRTY 0x00000010u
#define DB_GRF_DIRTY 0x00000020u           /* geometry must be regenerated */
#define DB_GRF_BY_VERTICES 0x00000040u     /* geometry carried by vertices */
#define DB_GRF_COSMETIC 0x00000080u        /* changes do not mark the drawing modified */
#define DB_GRF_ROOT 0x00000100u            /* the parent link is the drawing or owner */
#define DB_GRF_UNLIMITED 0x00000200u       /* excluded from extents and ordinary selection */
#define DB_GRF_LOCKED 0x00000400u
#define DB_GRF_DETACHED 0x00002000u        /* owned outside a drawing's identifier maps */
#define DB_GRF_CONTAINER_LIKE 0x00020000u  /* types 1 and 5 */
#define DB_GRF_TRANSIENT 0x00040000u       /* during creation without vertices */
#define DB_GRF_UNLIMITED_SELECTABLE 0x00100000u
#define DB_GRF_VERTEX_IDS 0x01000000u      /* the vertices carry identifiers */
#define DB_GRF_2D 0x10000000u
#define DB_GRF_PAPER_SPACE 0x20000000u
/* Flags of a new graphic: normal, created, extents dirty (plus DB_GRF_2D unless a template
 * without it is given). */
#define DB_GRF_FLAGS_NEW 0x00000013u

/* Child masks. A mask without DB_GRF_OFF sees normal children only; bits 0x0181D800 are
 * ignored; DB_GRF_MASK_ALL admits every child. */
#define DB_GRF_MASK_ALL 0xFE7E27FFu
#define DB_GRF_MASK_IGNORED 0x0181D800u

/* Extents states (the 16-bit word after the cached extents). */
#define DB_EXTENTS_DETACHED 0xAAAAu
#define DB_EXTENTS_RECOMPUTE 0x5555u

/* Bits of internal_state. */
#define DB_GRF_STATE_DISPOSE_PENDING 0x1u /* disposed while still referenced; the record is
                                             returned when the last reference goes */
#define DB_GRF_STATE_DRAWING_ROOT 0x2u    /* made a root by a drawing, which detaches it when
                                             the drawing is disposed */

/* Scopes of DrawingGraphicWalk. */
#define DB_WALK_CURRENT_ROOT 1
#define DB_WALK_MODEL_ROOT 2
#define DB_WALK_PAPER_ROOT 4
#define DB_WALK_PRINT_SPACES 16
#define DB_WALK_BLOCKS 32
#define DB_WALK_PROPERTY_TREES 64
#define DB_WALK_BLOCK_SUBSTITUTES 128

/* Callbacks of GraphicForEach and the walks: a zero result stops. */
typedef int (*DbGraphicCallback)(HGRAPHIC graphic, void* data);

/* ---- creation and disposal ---------------------------------------------------------------- */
/* A new graphic of `type`, or null. `app` may also be a drawing (its application is used) or
 * null (the current application). `regenMethod` 0xFFFFFFFF keeps the template's method. */
DRAWBASE_API HGRAPHIC GraphicNewEx(void* app, uint32_t regenMethod, int type, HGRAPHIC templ,
                                   int withVertices);
/* Disposes a graphic with its subtree and vertices and clears the handle. A graphic still
 * referenced by notification parameters or the undo engine is taken out of its tree and maps
 * at once, but its record stays valid until the last reference is released. */
DRAWBASE_API void GraphicDispose(HGRAPHIC* graphic);
/* Disposes a whole tree (the model root); every map entry of the tree is removed. */
DRAWBASE_API void GraphicDumpAll(HGRAPHIC* graphic);

/* ---- the tree ----------------------------------------------------------------------------- */
/* Links `child` after `after` (first when `after` is null); `child`, or null when the insert
 * would make a cycle, the child already has an owner, `after` is not a child of `parent`, or
 * an insert would contain its own block. */
DRAWBASE_API HGRAPHIC GraphicInsert(HGRAPHIC parent, HGRAPHIC after, HGRAPHIC child);
/* Inserts after the last child. */
DRAWBASE_API HGRAPHIC GraphicAdd(HGRAPHIC parent, HGRAPHIC child);
/* Moves (or inserts) `child` to the front of `parent`'s ring. */
DRAWBASE_API HGRAPHIC GraphicSetFirstChild(HGRAPHIC parent, HGRAPHIC child);
/* Unlinks `child` from `parent` (no disposal, identifiers and map entries kept); `child`, or
 * null when it is not a child of `parent`. */
DRAWBASE_API HGRAPHIC GraphicDelete(HGRAPHIC parent, HGRAPHIC child);
/* Makes `graphic` a detached root owned by `owner` (null: detaches it). 1, or 0 on bad input. */
DRAWBASE_API int GraphicAttach(HGRAPHIC graphic, void* owner);
/* Sets the parent link and tells the wrapper (code 11). */
DRAWBASE_API int GraphicSetParent(HGRAPHIC graphic, void* parent);
DRAWBASE_API void* GraphicGetParent(HGRAPHIC graphic);

/* Child iteration over the children matching `mask`; `pos` is the caller's position word. A
 * stale position (no longer a child of `parent`) ends the iteration with null. */
DRAWBASE_API HGRAPHIC GraphicFirst(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t reserved,
                                   uint32_t mask);
DRAWBASE_API HGRAPHIC GraphicNext(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t reserved,
                                  uint32_t mask);
DRAWBASE_API HGRAPHIC GraphicLast(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t reserved,
                                  uint32_t mask);
DRAWBASE_API HGRAPHIC GraphicPrev(HGRAPHIC parent, DB_UINT_PTR* pos, uint32_t reserved,
                                  uint32_t mask);
/* A position from which GraphicPrev walks backwards starting at `child`'s predecessor;
 * returns `child`, or null when it is not a child of `parent`. */
DRAWBASE_API HGRAPHIC GraphicSetupContextForLookBack(HGRAPHIC parent, HGRAPHIC child,
                                                     DB_UINT_PTR* pos);
/* Calls `callback(child, data)` for each matching child (with `recurse`, also below children
 * with normal children, mask 1); a zero result stops and is returned, else 1. */
DRAWBASE_API int GraphicForEach(HGRAPHIC parent, int recurse, uint32_t mask,
                                DbGraphicCallback callback, void* data);
DRAWBASE_API uint32_t GraphicCount(HGRAPHIC graphic, uint32_t reserved, uint32_t mask);
DRAWBASE_API uint32_t GraphicCountByTypeAndFlags(HGRAPHIC graphic, int stopAtTwo,
                                                 int excludedType, uint32_t mask);
/* Number of normal graphics in the subtree below `graphic`, counting at most `limit` (0: no
 * limit); used to size previews. */
DRAWBASE_API uint32_t GraphicPreviewCount(HGRAPHIC graphic, uint32_t limit);
/* Calls `callback` for `graphic` and, with `recurse`, every descendant matching `mask`
 * (children before grandchildren of the next child: depth first, in ring order). Returns the
 * number of graphics visited, or 0 when the callback stopped the walk. */
DRAWBASE_API int GraphicWalk(HGRAPHIC graphic, DbGraphicCallback callback, int recurse,
                             uint32_t mask, void* data);
/* Walks the trees of the drawing selected by `scope` (DB_WALK_*); the sum of the tree walks'
 * results, stopping at the first tree whose walk was stopped. */
DRAWBASE_API int DrawingGraphicWalk(HDRAWING drawing, DbGraphicCallback callback, int recurse,
                                    uint32_t mask, uint32_t scope, void* data);
/* 1 when the graphic is a group: type 7, or type 11 without method and vertices with at least
 * one normal child that is not a regeneration data holder. */
DRAWBASE_API int GraphicGetIsGroup(HGRAPHIC graphic);

/* ---- owners ------------------------------------------------------------------------------- */
DRAWBASE_API HDRAWING GraphicGetDrawing(HGRAPHIC graphic);
DRAWBASE_API HAPP GraphicGetApp(HGRAPHIC graphic);

/* ---- state -------------------------------------------------------------------------------- */
DRAWBASE_API int GraphicSetNormal(HGRAPHIC graphic, int on);
DRAWBASE_API int GraphicSetSelected(HGRAPHIC graphic, int on);
/* 1 when the graphic or an ancestor (up to a root) is selected. */
DRAWBASE_API int GraphicGetSelected(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetDirty(HGRAPHIC graphic, int on);
DRAWBASE_API int GraphicSetExtentsDirty(HGRAPHIC graphic, int on);
DRAWBASE_API int GraphicSetUnlimited(HGRAPHIC graphic, int on);
DRAWBASE_API uint32_t prGraphicGetFlags(HGRAPHIC graphic);
DRAWBASE_API int prGraphicSetFlags(HGRAPHIC graphic, uint32_t flags);
DRAWBASE_API int GraphicCopyFlags(HGRAPHIC to, HGRAPHIC from);
/* 0 in paper space (DB_GRF_PAPER_SPACE set), 1 otherwise; -1 for a null graphic. */
DRAWBASE_API int GraphicGetSpaceMode(HGRAPHIC graphic);
DRAWBASE_API int GraphicGetType(HGRAPHIC graphic);

/* ---- queries ------------------------------------------------------------------------------ */
DRAWBASE_API int GraphicIsShowable(HGRAPHIC graphic, ViewportStruct* viewport);
DRAWBASE_API int GraphicIsSelectable(HGRAPHIC graphic, ViewportStruct* viewport);
DRAWBASE_API int GraphicIsChangable(HGRAPHIC graphic);
DRAWBASE_API int GraphicIsChangableOrUnlimited(HGRAPHIC graphic);
DRAWBASE_API int GraphicIs2D(HGRAPHIC graphic);
DRAWBASE_API int GraphicIsFlexiExtents(HGRAPHIC graphic);

/* ---- identifiers -------------------------------------------------------------------------- */
DRAWBASE_API uint32_t GraphicGetID(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetID(HGRAPHIC graphic, uint32_t id);
/* Gives the graphic and every normal descendant without an ID a new ID of `drawing`. */
DRAWBASE_API int GraphicSetTreeIDs(HGRAPHIC graphic, HDRAWING drawing);

/* ---- regeneration, copies, accessors ------------------------------------------------------ */
/* Regenerates a dirty graphic; returns its regen method, `*result` 1 on success. */
DRAWBASE_API uint32_t GraphicRegen(HGRAPHIC graphic, int* result);
DRAWBASE_API int GraphicSetRegenMethod(HGRAPHIC graphic, uint32_t method);
DRAWBASE_API uint32_t GraphicGetRegenMethod(HGRAPHIC graphic);
/* Deep copies: a new, unattached graphic (mode bits: 0x2 keep identity, 0x4 copy vertices,
 * 0x8 scale pens, 0x10 no children, 0x20 no properties, 0x40 skip cosmetic children). */
DRAWBASE_API HGRAPHIC GraphicCopyEx(HGRAPHIC graphic, const MatrixStruct* matrix, void* extra,
                                    uint32_t mode);
DRAWBASE_API HGRAPHIC GraphicCopyEx2(HGRAPHIC graphic, const MatrixStruct* matrix, void* extra,
                                     uint32_t mode, uint32_t childMask);
DRAWBASE_API DbWrapper* GraphicGetWrapper(HGRAPHIC graphic);
/* Takes over one reference of `wrapper` and releases the previous one. */
DRAWBASE_API int GraphicSetWrapper(HGRAPHIC graphic, DbWrapper* wrapper);
DRAWBASE_API HMATRIX GraphicGetMatrix(HGRAPHIC graphic);
DRAWBASE_API HVERTEX GraphicGetReferencePoint(HGRAPHIC graphic);
DRAWBASE_API int32_t GraphicGetBlueprintStyle(HGRAPHIC graphic);
DRAWBASE_API int GraphicGetSegmentsOnly(HGRAPHIC graphic);
/* The extra data word and its kind (through `kind` when not null). */
DRAWBASE_API DB_UINT_PTR GraphicGetDataEx(HGRAPHIC graphic, uint32_t* kind);

/* ---- extents ------------------------------------------------------------------------------ */
/* The graphic's extents, recomputed when dirty. With `out`, a copy (transformed by `matrix`) is
 * written there and `out` returned; without, the graphic's own header is returned. */
DRAWBASE_API ExtentsStruct* GraphicGetExtents(HGRAPHIC graphic, ExtentsStruct* out,
                                              const MatrixStruct* matrix, uint32_t mask,
                                              DB_UINT_PTR a, DB_UINT_PTR b, DB_UINT_PTR c);
DRAWBASE_API ExtentsStruct* GraphicGetExactExtents(HGRAPHIC graphic, ExtentsStruct* out,
                                                   const MatrixStruct* matrix, uint32_t mask);
DRAWBASE_API int GraphicExtentsRegenerate(HGRAPHIC graphic);

DRAWBASE_END_C

#endif /* DRAWBASE_GRAPHIC_H */
