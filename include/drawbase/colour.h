// Colours. A colour is a 32-bit value:
//   0x00BBGGRR      a direct RGB colour (red in the low byte)
//   0xFF0000nn      palette colour nn (1 .. 255)
//   -3 "By Layer", -4 "By Block", -5 "By Pen", -6 "By Object", -7 "None",
//   -8 "By drawing background color", -2 undefined (a name that is not found), -1 none given.
//
// Every application owns a named-colour table (application table 21, "<prefix>_NamedColors_",
// narrow names up to 32 characters compared ignoring case; entry data a 4-byte colour value).
// IDs 1 .. 255 are the palette, made with the table ("[1]Red" ... "[7]B/W", then "[8](128 128
// 128)" ...); the user's named colours have IDs 256 and above, always (a deleted palette ID is
// given again only to the palette colour of that index). The user's colours are loaded from
// the profile section "Color_Palette" at start-up and saved to it at shut-down.
//
// Changes are announced in a notify record on the table while the table has an owner:
//   1 NFE_TBL_PROP_ADD (table, ID, data); 2 NFE_TBL_PROP_BEFORE_DELETE (table, ID; at once) and
//   3 NFE_TBL_PROP_DELETE (table, ID, name, copy); 4 NFE_TBL_PROP_BEFORE_CHANGE (table, ID; at
//   once) and 5 NFE_TBL_PROP_CHANGE (table, ID, old data, new data); 7 (table, ID, old name,
//   new name).
//
// Threads: an application's tables are used from the thread that owns the application.
#ifndef DRAWBASE_COLOUR_H
#define DRAWBASE_COLOUR_H

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#define DB_APP_TABLE_NAMEDCOLORS 21

#define DB_COLOR_UNDEFINED (-2)
#define DB_COLOR_BYLAYER (-3)
#define DB_COLOR_BYBLOCK (-4)
#define DB_COLOR_BYPEN (-5)
#define DB_COLOR_BYOBJECT (-6)
#define DB_COLOR_NONE (-7)
#define DB_COLOR_BYBACKGROUND (-8)
/* Palette colour n. */
#define DB_COLOR_PALETTE(n) ((LONG)(0xFF000000u | ((DWORD)(n) & 0xFFu)))
/* First ID of the user's named colours. */
#define DB_COLOR_FIRST_USER_ID 256

DRAWBASE_BEGIN_C

/* The name of a colour into `buffer` (at most size - 1 characters, always terminated): the
 * special names for -8 .. -3; a palette colour's entry name; for a direct colour the name of
 * the first user colour of that value, else "(r g b)". -2, -1 and other values give an empty
 * text. Returns the full length of the name. */
DRAWBASE_API LONG AppGetZrColorName(HAPP app, LONG color, char* buffer, LONG size);
/* The colour of a name: the special names (ignoring case) give -6, -3, -4, -5, -7, -8; an
 * entry with ID 1 .. 255 gives its palette value 0xFF000000 + ID, a user colour its value;
 * anything else -2. */
DRAWBASE_API LONG AppGetZrColorValue(HAPP app, const char* name);
/* Adds every record of `section` ("<name>,<red>,<green>,<blue>") as a user colour, unless a
 * colour of that name exists. Components outside -1 .. 255 or not whole numbers give the
 * colour -1; all three -1, or fewer than three commas, give -2. The number added, -1 when the
 * section is missing or memory runs out. */
DRAWBASE_API LONG LoadColorTable(HTABLE table, HPROFILE profile, const char* section);
/* Writes the user colours (IDs >= 256) as records "RGB1", "RGB2" ... valued
 * "<name>,<red>,<green>,<blue>" (-1,-1,-1 for a value that is not a direct colour). Section
 * flags and merge as TableSaveSectionToINI. The number written, -1 when the section cannot be
 * written. */
DRAWBASE_API LONG SaveColorTable(HTABLE table, HPROFILE profile, const char* section, DWORD sectionFlags,
                                 int merge);

DRAWBASE_END_C

#endif
