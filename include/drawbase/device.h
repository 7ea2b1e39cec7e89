/* Devices and windows: where viewports draw.
 *
 * A device (HDC) is a reference-counted drawing surface with a pixel size, a resolution and a
 * kind (screen, printer or preview). It answers capability queries (DeviceGetCaps), converts
 * between logical and device coordinates in its mapping mode, and takes line output with a pen,
 * a colour, a raster operation and a clip rectangle. Every holder of a device keeps one
 * reference: a viewport takes its own when it is given a device, so a device stays valid as
 * long as any viewport (or copy of one) still uses it.
 *
 * A window (HWND) stands for an on-screen window: it hands out its device on request (a new
 * reference each time) and stays a window until it is destroyed. Windows are reference-counted
 * the same way, so a viewport can ask whether the window it was given is still a window.
 *
 * Three back-ends:
 *   memory     keeps its pixels (colours 0x00BBGGRR, white at start) so that tests and tools
 *              can read back what was drawn;
 *   recording  keeps every output call with its points, pen and raster operation, in the
 *              logical coordinates the caller gave, so that a caller's output can be checked
 *              exactly (DeviceRecord*);
 *   image      draws into a picture (PNG, SVG or PDF, white at start) that DeviceWriteImage
 *              writes to a file.
 * A device draws the polylines it is given with its pen as they stand: it never cuts them into
 * line-style patterns or clips them against a view (the redraw does that before). A pen of
 * style DB_PS_DOT draws the device's own fine dotted line; DB_PS_NULL draws nothing.
 *
 * Threads: a device or window is used from one thread at a time (nothing in it is locked);
 * different devices may be drawn on different threads at once.
 */
#ifndef DRAWBASE_DEVICE_H
#define DRAWBASE_DEVICE_H

#include <drawbase/types.h>

typedef struct DbDevice DbDevice;
typedef struct DbWindow DbWindow;
typedef DbDevice* HDC;
typedef DbWindow* HWND;

/* A device rectangle (right and bottom exclusive) and a device point. */
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

/* Kinds of device. */
#define DB_DEVICE_SCREEN 1
#define DB_DEVICE_PRINTER 2
#define DB_DEVICE_PREVIEW 3

/* Capability indexes of DeviceGetCaps. */
#define DB_CAPS_TECHNOLOGY 2 /* DB_DT_* */
#define DB_CAPS_HORZSIZE 4   /* width in millimetres */
#define DB_CAPS_VERTSIZE 6   /* height in millimetres */
#define DB_CAPS_HORZRES 8    /* width in pixels */
#define DB_CAPS_VERTRES 10   /* height in pixels */
#define DB_CAPS_BITSPIXEL 12
#define DB_CAPS_PLANES 14
#define DB_CAPS_NUMPENS 18   /* -1: more than the device can count */
#define DB_CAPS_NUMCOLORS 24 /* -1: more than the device can count */
#define DB_CAPS_RASTERCAPS 38
#define DB_CAPS_LOGPIXELSX 88
#define DB_CAPS_LOGPIXELSY 90

/* Device technologies: a screen is a raster display, a printer a raster printer, a preview a
 * recorded picture (metafile). */
#define DB_DT_PLOTTER 0
#define DB_DT_RASDISPLAY 1
#define DB_DT_RASPRINTER 2
#define DB_DT_METAFILE 5

/* Mapping modes: logical units per inch of each (y up for all but DB_MM_TEXT). */
#define DB_MM_TEXT 1      /* one pixel, y down */
#define DB_MM_LOMETRIC 2  /* 0.1 mm */
#define DB_MM_HIMETRIC 3  /* 0.01 mm */
#define DB_MM_LOENGLISH 4 /* 0.01 inch */
#define DB_MM_HIENGLISH 5 /* 0.001 inch */
#define DB_MM_TWIPS 6     /* 1/1440 inch */

/* Raster operations of line output. */
#define DB_R2_NOTCOPYPEN 4
#define DB_R2_NOTXORPEN 10
#define DB_R2_COPYPEN 13

/* Pen styles. */
#define DB_PS_SOLID 0
#define DB_PS_DASH 1
#define DB_PS_DOT 2
#define DB_PS_NULL 5

/* Formats of image devices. */
#define DB_IMAGE_PNG 1
#define DB_IMAGE_SVG 2
#define DB_IMAGE_PDF 3

/* Kinds of recorded calls (DbDeviceCall.kind). */
#define DB_CALL_POLYLINE 1
#define DB_CALL_POLYPOLYLINE 2
#define DB_CALL_MOVETO 3
#define DB_CALL_LINETO 4
#define DB_CALL_ERASE 5

/* A pen: colour 0x00BBGGRR, style DB_PS_*, width in device units. */
typedef struct DbPen {
  int32_t colour;
  int32_t style;
  int32_t width;
} DbPen;

/* One call kept by a recording device. `points` points and `polylines` point counts belong to
 * it (read them with DeviceRecordGetPoints and DeviceRecordGetCounts): a polyline has one
 * count, a poly-polyline one per polyline, MoveTo and LineTo one point and no count, an erase
 * neither. `pen` and `rop2` are those in force for the call; `colour` is the erase colour. */
typedef struct DbDeviceCall {
  int32_t kind; /* DB_CALL_* */
  int32_t polylines;
  int32_t points;
  DbPen pen;
  int32_t rop2;
  int32_t colour;
} DbDeviceCall;

DRAWBASE_BEGIN_C

/* ---- devices ----------------------------------------------------------------------------- */

/* A new memory device of width x height pixels at `dpi` dots per inch, of kind DB_DEVICE_*,
 * with one reference for the caller. Null for a size or resolution below 1, a size above
 * 32768 pixels, an unknown kind, or when memory is exhausted (result code 1). */
DRAWBASE_API HDC DeviceNewMemory(int32_t width, int32_t height, int32_t dpi, int32_t kind);
/* A new recording device (no pixels; it keeps its output calls) with the same size rules and
 * capabilities as a memory device. */
DRAWBASE_API HDC DeviceNewRecording(int32_t width, int32_t height, int32_t dpi, int32_t kind);
/* A new image device of `format` (DB_IMAGE_*), white at start; null for a bad size,
 * resolution, kind or format, or when the picture cannot be made (result code 1 when memory is
 * exhausted). */
DRAWBASE_API HDC DeviceNewImage(int32_t width, int32_t height, int32_t dpi, int32_t kind, int32_t format);
/* Writes an image device's picture, as drawn so far, to the file at `path` (UTF-8): the whole
 * file is written beside the target and renamed over it, so a failed write leaves no partial
 * file and an existing file as it was. Only a regular file (or nothing) is replaced; a new file
 * gets mode 0644, a replaced one keeps its mode. 1, or 0 for another device, a null path or a
 * failure (the trace says why). The device may go on drawing and be written again. */
DRAWBASE_API int DeviceWriteImage(HDC dc, const char* path);
/* Reference counting; DeviceRelease frees the device with its last reference. Both answer
 * the new count (0 for null). */
DRAWBASE_API uint32_t DeviceAddRef(HDC dc);
DRAWBASE_API uint32_t DeviceRelease(HDC dc);
/* A capability (DB_CAPS_*); 0 for an unknown index or a null device. */
DRAWBASE_API int32_t DeviceGetCaps(HDC dc, int32_t index);
/* The kind (DB_DEVICE_*), 0 for null. */
DRAWBASE_API int32_t DeviceGetKind(HDC dc);
/* Mapping mode: the setter answers the previous mode, or 0 (nothing changes) for a mode
 * other than DB_MM_TEXT to DB_MM_TWIPS. */
DRAWBASE_API int32_t DeviceGetMapMode(HDC dc);
DRAWBASE_API int32_t DeviceSetMapMode(HDC dc, int32_t mode);
/* Converts points between device and logical coordinates in the mapping mode (rounded to the
 * nearest unit, clamped to the 32-bit range); 1, or 0 for a null argument or a negative
 * count. */
DRAWBASE_API int DeviceDPtoLP(HDC dc, POINT* points, int32_t count);
DRAWBASE_API int DeviceLPtoDP(HDC dc, POINT* points, int32_t count);
/* Line output in logical coordinates with the selected pen, raster operation and clip
 * rectangle; DevicePolyPolyline draws `polylines` polylines whose point counts are in
 * `counts`. 1, or 0 for bad arguments (a polyline of fewer than 2 points draws nothing). */
DRAWBASE_API int DevicePolyline(HDC dc, const POINT* points, int32_t count);
DRAWBASE_API int DevicePolyPolyline(HDC dc, const POINT* points, const uint32_t* counts, int32_t polylines);
/* The current position: DeviceMoveTo sets it (the previous one into `previous` when given);
 * DeviceLineTo draws from it to (x, y) and makes (x, y) current. 1, or 0 for a null device. */
DRAWBASE_API int DeviceMoveTo(HDC dc, LONG x, LONG y, POINT* previous);
DRAWBASE_API int DeviceLineTo(HDC dc, LONG x, LONG y);
/* Fills the whole surface (not only the clip rectangle) with `colour` (0x00BBGGRR). */
DRAWBASE_API int DeviceErase(HDC dc, int32_t colour);
/* Drawing state: each setter answers the previous value. A null clip removes the clip. */
DRAWBASE_API DbPen DeviceSelectPen(HDC dc, DbPen pen);
DRAWBASE_API int32_t DeviceSetRop2(HDC dc, int32_t rop);
DRAWBASE_API int32_t DeviceSetTextColor(HDC dc, int32_t colour);
DRAWBASE_API int DeviceSetClipRect(HDC dc, const RECT* clip);
/* A pixel of a memory device (0x00BBGGRR); 0 for another device or a point outside. */
DRAWBASE_API int DeviceGetPixel(HDC dc, int32_t x, int32_t y, uint32_t* colour);
/* Number of line output calls a device received (polylines, poly-polylines and LineTo). */
DRAWBASE_API uint32_t DeviceGetOutputCount(HDC dc);

/* ---- recording devices --------------------------------------------------------------------- */

/* Number of calls kept (0 for another device). */
DRAWBASE_API uint32_t DeviceRecordGetCallCount(HDC dc);
/* Call `index` (from 0); 1, or 0 for another device or an index out of range. */
DRAWBASE_API int DeviceRecordGetCall(HDC dc, uint32_t index, DbDeviceCall* call);
/* Copies at most `size` points (or counts) of call `index`; returns the call's number of points
 * (or counts), -1 for another device or an index out of range. A null buffer gives the number. */
DRAWBASE_API int32_t DeviceRecordGetPoints(HDC dc, uint32_t index, POINT* points, int32_t size);
DRAWBASE_API int32_t DeviceRecordGetCounts(HDC dc, uint32_t index, uint32_t* counts, int32_t size);
/* Forgets the calls kept so far; 1, or 0 for another device. */
DRAWBASE_API int DeviceRecordClear(HDC dc);

/* ---- windows ----------------------------------------------------------------------------- */

/* A new window that shows `device` (it takes a reference of it), with one reference for the
 * caller; null for a null device or when memory is exhausted. */
DRAWBASE_API HWND WindowNew(HDC device);
/* Destroys the window: from then on it is no longer a window and hands out no device. The
 * caller's reference is released and *window cleared. */
DRAWBASE_API void WindowDestroy(HWND* window);
DRAWBASE_API uint32_t WindowAddRef(HWND window);
DRAWBASE_API uint32_t WindowRelease(HWND window);
/* 1 while the window has not been destroyed. */
DRAWBASE_API int WindowIsWindow(HWND window);
/* The window's device with a new reference for the caller (release it with DeviceRelease);
 * null for a destroyed window. */
DRAWBASE_API HDC WindowGetDC(HWND window);

DRAWBASE_END_C

#endif /* DRAWBASE_DEVICE_H */
