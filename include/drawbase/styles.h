// Style records: the pen, brush, text-style and 3D-style attributes that graphics share. Each
// kind lives in a process-wide application table ("_PenStyles_", "_Brushes_",
// "_TextStyles_", "_P3DStyles_", application table slots 4, 10, 12 and 27) whose entries are
// keyed by their data bytes, so equal attributes are one entry; a graphic holds the entry's
// ID (a new graphic without a template holds pen 1).
//
// The first application of the process makes the tables with one default entry each, ID 1:
//   pen         (1.0, 0.0, -3, 2, -2, 0x82)
//   brush       (1.0, 0.0, -5, 0.0, 0.0, 0x80, 0)
//   text style  (0, 1.0, 1, -3, -7, 0, 1, 0.0)
//   3D style    (5, 0, 0, 0.0)
// The fields take these values in this order. Reserved fields are zero, so that equal
// attributes have equal bytes. The entry data are library blocks, released with the tables
// when the last application goes.
#ifndef DRAWBASE_STYLES_H
#define DRAWBASE_STYLES_H

#include <drawbase/types.h>

DRAWBASE_BEGIN_C

typedef struct DbPenStyle {
  double scale;      /* 1.0 */
  double width;      /* 0.0 */
  int32_t color;     /* -3: by layer */
  int32_t mode;      /* 2 */
  int32_t lineStyle; /* -2: by layer */
  uint32_t flags;    /* 0x82 */
} DbPenStyle;

typedef struct DbBrushStyle {
  double scale;      /* 1.0 */
  double angle;      /* 0.0 */
  int32_t color;     /* -5: by pen */
  int32_t reserved1;
  double originX;    /* 0.0 */
  double originY;    /* 0.0 */
  uint32_t flags;    /* 0x80 */
  int32_t style;     /* 0 */
} DbBrushStyle;

typedef struct DbTextStyle {
  int32_t font;       /* 0 */
  int32_t reserved1;
  double height;      /* 1.0 */
  int32_t style;      /* 1 */
  int32_t color;      /* -3: by layer */
  int32_t background; /* -7: none */
  int32_t mode;       /* 0 */
  int32_t format;     /* 1 */
  int32_t reserved2;
  double obliquity;   /* 0.0 */
} DbTextStyle;

typedef struct Db3DStyle {
  int32_t body;          /* 5 */
  int32_t material;      /* 0 */
  int32_t materialImage; /* 0 */
  int32_t reserved1;
  double thickness;      /* 0.0 */
} Db3DStyle;

#ifdef __cplusplus
static_assert(sizeof(DbPenStyle) == 32 && offsetof(DbPenStyle, color) == 16 && offsetof(DbPenStyle, flags) == 28,
              "pen style layout");
static_assert(sizeof(DbBrushStyle) == 48 && offsetof(DbBrushStyle, originX) == 24 &&
                  offsetof(DbBrushStyle, style) == 44,
              "brush style layout");
static_assert(sizeof(DbTextStyle) == 48 && offsetof(DbTextStyle, height) == 8 &&
                  offsetof(DbTextStyle, obliquity) == 40,
              "text style layout");
static_assert(sizeof(Db3DStyle) == 24 && offsetof(Db3DStyle, thickness) == 16, "3D style layout");
#endif

DRAWBASE_END_C

#endif /* DRAWBASE_STYLES_H */
