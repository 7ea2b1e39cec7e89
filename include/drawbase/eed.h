// Extended entity data: application data carried through the database as a list of
// group-coded values (texts, application names, control characters, binary chunks, handles,
// point coordinates, reals and integers), each tagged with a group code between 1000 and 1072.
//
// A graphic of kind 16 (DB_GRF_TYPE_EED) owns the list as a table ("GK_EED"): each entry is
// named with its group code in decimal and holds one pointer-sized data word:
//   1000 text, 1001 application name, 1003 layer name   a library block with the terminated text
//   1002 control character                              the character's code, signed
//   1004 binary chunk (up to 255 bytes)                 a block: a length byte n and n bytes
//   1005 handle                                         the 32-bit number
//   1010-1013, 1020-1023, 1030-1033 point coordinates   a vertex of the entry's own (x, y or z set)
//   1040-1042 reals                                     the single-precision float's bits
//   1070-1072 integers                                  the 32-bit integer
// Any other group of 1000 ... 1072 has no value (data word 0). The entries keep their order.
//
// Values go in and out either raw (binary) or as text (the text flag 1):
//   1004 as upper-case hexadecimal digits, two per byte (at most 510 digits on the way in);
//   1005 as hexadecimal; points and reals as decimal numbers with '.'; integers in decimal.
#ifndef DRAWBASE_EED_H
#define DRAWBASE_EED_H

#include <drawbase/graphic.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

DRAWBASE_BEGIN_C

#define DB_EED_GROUP_FIRST 1000
#define DB_EED_GROUP_LAST 1072
/* The longest binary chunk and its longest hexadecimal text. */
#define DB_EED_BINARY_MAX 255
#define DB_EED_HEX_MAX 510

/* The graphic's EED table, or null when it is not of kind 16. */
DRAWBASE_API HTABLE GraphicGetEED(HGRAPHIC graphic);
/* Appends an entry of `group` holding `data` (from EEDFromPtr; the table owns what it points
 * to from now on); the entry's ID, or 0. */
DRAWBASE_API DWORD EEDNew(HTABLE table, WORD group, DB_UINT_PTR data);
/* The entry's group code; 0 for a missing entry or a name that is not a group code. */
DRAWBASE_API LONG EEDGetGroup(HTABLE table, DWORD entry);
/* The size of the entry's value in bytes: a text's length + 1, a binary chunk's length + 1, a
 * vertex record's size for the point groups, 0 for immediate values. */
DRAWBASE_API DWORD EEDGetSize(HTABLE table, DWORD entry);
/* The data word for a new entry of `group` from `source`: text when `text` is 1, raw
 * otherwise. A point coordinate is set on `vertex` (when given; the caller keeps it, so one
 * vertex can gather x, y and z) and the entry gets a vertex of its own with the point so far.
 * 0 for a group outside 1000 ... 1072, a null source, a hexadecimal text that is too long or
 * holds a character that is not a digit, or when memory runs out. */
DRAWBASE_API DB_UINT_PTR EEDFromPtr(WORD group, const void* source, HVERTEX vertex, int text);
/* Writes the value held by `data` to `buffer` (`size` bytes): texts are cut to size - 1
 * characters and terminated, a hexadecimal text holds the whole bytes that fit; every other
 * value is written whole or not at all. 1 when written, 0 when nothing was (size 0, null
 * buffer, a value that does not fit, a group without a value). */
DRAWBASE_API int EEDToPtr(WORD group, void* buffer, DB_UINT_PTR data, DWORD size, int text);
/* Releases what the entry's data word owns and clears the word; the entry stays. */
DRAWBASE_API void EEDDisposeData(HTABLE table, DWORD entry);

DRAWBASE_END_C

#endif /* DRAWBASE_EED_H */
