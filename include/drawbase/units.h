// Units and numeric text: lengths, angles, areas, volumes and scales between the numbers the
// database stores and the text a user reads and types.
//
// Narrow text is UTF-8. Number formatting never touches the process-wide locale: digits are
// produced and read in the "C" form and the user's decimal separator is put in place of '.'.
//
// Threads: the formatters and parsers (LinearUnitToText ... OnSurvAngle) may run on any thread.
// The parsers look unit names up in the unit table of the calling thread's current
// application (AppGetCurrentApp), which stays alive for the length of the lookup even when
// another thread disposes it. A thread that made no application reads the table of the
// process's current application and never fills it (an empty table answers with the built-in
// units); that application must not be changing its units on its own thread meanwhile. The
// drawing-level (Drawing*) and table-level (Units*) functions work on a drawing or table and
// run on the thread that owns it. Each application has its own area and volume unit tables,
// made on its first area or volume conversion and disposed with it.
#ifndef DRAWBASE_UNITS_H
#define DRAWBASE_UNITS_H

#include <drawbase/table.h>
#include <drawbase/types.h>
#include <drawbase/vertex.h>

/* Linear systems (argument `system` of the linear formatters and parsers). */
#define DB_LUNITS_SCIENTIFIC 1
#define DB_LUNITS_DECIMAL 2
#define DB_LUNITS_ENGINEERING 3  /* feet and decimal inches; the value is in inches */
#define DB_LUNITS_ARCHITECTURAL 4 /* feet and fractional inches; the value is in inches */
#define DB_LUNITS_FRACTIONAL 5
#define DB_LUNITS_DECIMAL2 6     /* formatted as decimal; not a parser form */
#define DB_UNITS_ANY 65535       /* parsers: try every form */

/* Angular systems. */
#define DB_AUNITS_DEGREES 0
#define DB_AUNITS_DMS 1
#define DB_AUNITS_GRADS 2
#define DB_AUNITS_RADIANS 3
#define DB_AUNITS_SURVEYOR 4

/* DoubleToString writes at most this many bytes, terminator included. */
#define DB_NUMBER_TEXT_MAX 64
/* The largest magnitude the decimal, scientific and decimal-angle forms read (2^127): the
 * parsers refuse a text above it, and the formatters a value that would show above it. */
#define DB_UNITS_TEXT_MAX 1.7014117331926443e38
/* Whole fields (feet, whole inches or units of a fraction, degrees of a DMS text) are read
 * exactly as integers below this bound (2^53); the formatters refuse values that would need
 * a larger field. */
#define DB_UNITS_WHOLE_MAX 9007199254740992.0

DRAWBASE_BEGIN_C

/* ---- stateless formatters and parsers ---------------------------------------------------- */

/* Formats `value` into `buf` (at least DB_NUMBER_TEXT_MAX bytes) and returns `buf`.
 * `separator` is the decimal separator as a character code, 0 for the user's locale separator.
 * `precision` is clamped to 0..16 (digits after the point, or significant digits minus one in
 * scientific form). Values above 1e12 in magnitude, and values whose point would sit more than
 * 4 places left or 9 places right of the first digit, use the exponent form "1.23E+12".
 * Exact halves round away from zero. With `negative` non-null it receives the sign and no '-'
 * is written; otherwise a value that does not print as zero gets a leading '-'. NaN and
 * infinities give an empty text. */
DRAWBASE_API char* DoubleToString(uint16_t separator, double value, int precision, char* buf,
                                  int* negative, int scientific, int stripZeros);
/* Reads a number: optional white space and sign, digits with an optional decimal separator
 * (`separator`, 0 for the locale separator) and an optional exponent. Hexadecimal, "inf" and
 * "nan" are not numbers. `*end` (when not null) is set behind the number, or to `text` when
 * none was read (the result is then 0). Overflow gives +-HUGE_VAL, underflow 0. Texts of any
 * length are read whole: every text DoubleToString writes reads back. errno is left as the
 * caller had it. */
DRAWBASE_API double StringToDouble(uint16_t separator, const char* text, char** end);
/* Puts '-' in front of `text` when `negative` is non-zero and the text holds a digit other than
 * '0'. The buffer must have room for one more byte. */
DRAWBASE_API void NegSign(char* text, int negative);

/* Formats a length in a linear system (DB_LUNITS_*) at `precision` (decimal places, or the
 * power of two of the smallest fraction for architectural and fractional texts, at most 15).
 * The text is cut to `len` - 1 bytes without splitting a character and always terminated.
 * Every text written reads back with LinearTextToUnit in the same system to within the
 * resolution shown, so a value whose text could not be read is refused:
 *   - scientific and decimal: a magnitude that shows above DB_UNITS_TEXT_MAX (2^127);
 *   - engineering and architectural: DB_UNITS_WHOLE_MAX feet or more;
 *   - fractional: a whole part of DB_UNITS_WHOLE_MAX or more.
 * Engineering inches are always written with the point in place (1'-0.0000004"), never in
 * the exponent form.
 * Returns the length written; 0 with an empty text for an unknown system, a non-finite value,
 * a value refused as above, a null buffer or `len` 0. */
DRAWBASE_API int LinearUnitToText(double value, uint16_t system, char* buf, uint32_t len,
                                  int precision);
/* Formats an angle given in the angular unit of `system` (DB_AUNITS_*; 7 is also a bearing).
 * `direction` 1 means angles run clockwise (bearings swap N and S). Same results as
 * LinearUnitToText; texts read back with AngularTextToUnit, so decimal degrees, grads and
 * radians that show above DB_UNITS_TEXT_MAX and degrees-minutes-seconds of DB_UNITS_WHOLE_MAX
 * degrees or more are refused (bearings take any finite value: they wrap into one turn). */
DRAWBASE_API int AngularUnitToText(double value, uint16_t system, int direction, char* buf,
                                   uint32_t len, int precision);
/* Reads a length. `system` DB_UNITS_ANY tries architectural, engineering, fractional and
 * decimal in that order; 4, 3 and 5 try their own form; 1 and 2 the decimal form. Feet-inch
 * results are in inches with `*mmPerUnit` = 25.4; other forms leave `*mmPerUnit` 0 (the number
 * carries no unit; a unit token of the unit table may follow it and is not consumed). Only
 * white space may follow the match (and the unit token). `*end` points behind the match and
 * the white space after it. Decimal numbers above DB_UNITS_TEXT_MAX in magnitude and whole
 * fields of DB_UNITS_WHOLE_MAX or more are out of range and do not match. Returns 1 or 0
 * (`*out` 0). Never beeps; failures are traced. */
DRAWBASE_API int LinearTextToUnit(uint16_t system, const char* text, double* out,
                                  double* mmPerUnit, char** end, int reserved);
/* Reads an angle. `system` DB_UNITS_ANY tries surveyor bearing, degrees-minutes-seconds and
 * decimal; 4 only bearing; 1 DMS then decimal; 0, 2, 3 decimal. Bearing and DMS results are in
 * degrees with `*degPerUnit` 1. A decimal number may carry one suffix character read when
 * `degPerUnit` is not null: degree sign or d (1), ' (1/60), " (1/3600), g (0.9), r (180/pi);
 * without one `*degPerUnit` is 0 (the number is in the drawing's angular unit). Only white
 * space may follow the match. The angle of a bearing is 0 to 90 degrees ("N 91 E" is no
 * bearing); decimal numbers above DB_UNITS_TEXT_MAX do not match. `direction` 0
 * (counter-clockwise) negates bearings. */
DRAWBASE_API int AngularTextToUnit(uint16_t system, const char* text, double* out,
                                   double* degPerUnit, char** end, int direction);

/* The most bytes TextAddTrailingZeros adds to a text when the caller gives no buffer size. */
#define DB_TRAILING_ZEROS_GROWTH 32
/* Pads a formatted number in place to `precision` decimals and applies zero suppression.
 * Flags: 0x8 adds no trailing zeros, 0x4 drops the leading zero of values below 1, 0x3 is the
 * feet-inch zero suppression code (0 drop zero feet and inches, 1 keep both, 2 keep zero feet,
 * 3 keep zero inches). Fractional texts are left alone.
 * `bufferSize` (the reserved argument):
 *   - 0: the caller's buffer holds the padded text, that is at least strlen(text) +
 *     DB_TRAILING_ZEROS_GROWTH bytes; a precision above 16 (more decimals than any formatter
 *     writes) counts as 16, so the text never grows by more than that.
 *   - otherwise the size in bytes of the buffer holding `text`: the edit stays inside it, and
 *     an edit that would not fit leaves the text unchanged (result 0).
 * Returns 1 when the text was checked or changed, 0 otherwise. `drawing` is accepted for
 * compatibility: the value is read in the text's own form. */
DRAWBASE_API int TextAddTrailingZeros(char* text, uint32_t bufferSize, uint16_t flags,
                                      int system, int precision, DrawingStruct* drawing);

/* ---- unit tables ------------------------------------------------------------------------- */

/* Reads a unit token from the start of `text` (a unit name or symbol such as "mm", "'" or
 * '"') and looks it up in the application's unit table ("LUnit_Table"; the built-in units of a
 * fresh install when the profile has none); falls back to `fallbackName` when the token is
 * empty or unknown. Sets `*mmOut` to the unit's millimetres (1.0 when nothing is found) and
 * `*systemOut` to the linear system given with it (0 when none). Returns 1 when a unit with a
 * positive value was found. */
DRAWBASE_API int AppGetLUnitValue(AppStruct* app, const char* text, const char* fallbackName,
                                  double* mmOut, uint16_t* systemOut);

/* ---- lengths and angles in the units of a defaults table ---------------------------------
 * `table` is a defaults table (of a drawing or a print space). Its unit variables are read by
 * the name of their identifiers ("$LUNITS" 20528 ...); in paper space ("$TILEMODE" 0) the
 * paper-space variable of a pair is used. A unit variable is one of DB_VAR_LUNAME,
 * DB_VAR_LUPAPER1, DB_VAR_LUPAPER2; it holds a unit name of the unit table (none: mm). */
#define DB_VAR_LUNAME 20531
#define DB_VAR_LUPAPER1 20532
#define DB_VAR_LUPAPER2 20533

/* Formats `value`, given in the unit of `sourceUnitVar` (0: millimetres), in the unit of
 * `targetUnitVar` (or `unitName` when given) and the table's linear system; with `appendUnit`
 * the unit name follows (feet-inch texts carry their marks instead). `precision` 0 means the
 * table's. Returns the text length, 0 on failure (empty text). */
DRAWBASE_API int UnitsNumericToTextEx(HTABLE table, uint32_t sourceUnitVar, uint32_t targetUnitVar,
                                      double value, char* buf, int len, const char* unitName,
                                      int appendUnit, int precision);
/* Reads a length in any form; a number without unit is in the unit of `defaultUnitVar`. The
 * result is in the unit of `resultUnitVar`, or millimetres for 0 (with a null table: the number
 * as read). 1 or 0. */
DRAWBASE_API int UnitsTextToNumericEx(HTABLE table, uint32_t defaultUnitVar, int resultUnitVar,
                                      const char* text, double* out);
DRAWBASE_API int UnitsGetDefaultUnit(HTABLE table, uint32_t unitVar, char* buf, int len);
DRAWBASE_API int UnitsGetLUnitValue(HTABLE table, uint32_t unitVar, double* mm);
DRAWBASE_API double UnitsGetLinearUnitInMm(HTABLE table);
DRAWBASE_API uint16_t UnitsGetLinearSystem(HTABLE table);
DRAWBASE_API int UnitsSetLinearSystem(HTABLE table, uint16_t system);
DRAWBASE_API int UnitsGetLinearPrec(HTABLE table);
DRAWBASE_API uint16_t UnitsGetMeasureSystem(HTABLE table);
DRAWBASE_API int UnitsSetMeasureSystem(HTABLE table, uint16_t system);
DRAWBASE_API int UnitsGetLinearUnit(HTABLE table, char* buf, int len);
DRAWBASE_API int UnitsSetLinearUnit(HTABLE table, const char* name);
/* Linear factors (drawing scale); (1, 1, 0) when absent. Only x, y, z of the record are used. */
DRAWBASE_API int UnitsGetLinearFactors(HTABLE table, VertexStruct* factors);
DRAWBASE_API int UnitsSetLinearFactors(HTABLE table, const VertexStruct* factors);
DRAWBASE_API int UnitsGetLinearOrigin(HTABLE table, VertexStruct* origin);
DRAWBASE_API int UnitsSetLinearOrigin(HTABLE table, const VertexStruct* origin);
/* |value| times (divided by) the x factor (axis 'X' or 'x') or the y factor. */
DRAWBASE_API double UnitsDistanceIToU(HTABLE table, double value, char axis);
DRAWBASE_API double UnitsDistanceUToI(HTABLE table, double value, char axis);
/* Points need no conversion: the vertex is left as it is; 1 for a table and a vertex. */
DRAWBASE_API int UnitsVertexIToU(HTABLE table, VertexStruct* vertex, DB_UINT_PTR reserved1,
                                 DB_UINT_PTR reserved2);
DRAWBASE_API int UnitsVertexUToI(HTABLE table, VertexStruct* vertex, DB_UINT_PTR reserved1,
                                 DB_UINT_PTR reserved2);

/* Angles: internal values are radians counter-clockwise from the x axis; user values are in
 * the angular unit ("$AUNITS"), counted from "$ANGBASE" (degrees) in "$ANGDIR". `relative`
 * angles ignore base and direction; `normalize` brings the result into one turn. */
DRAWBASE_API double UnitsAngleIToU(HTABLE table, double radians, int relative, int normalize);
DRAWBASE_API double UnitsAngleUToI(HTABLE table, double value, int relative);
DRAWBASE_API int UnitsAngleToText(HTABLE table, double value, char* buf, int len);
DRAWBASE_API int UnitsAngleToTextEx(HTABLE table, double radians, char* buf, int len, int relative,
                                    int normalize);
/* The number read, in the angular unit, suffixes ignored; 0.0 when nothing was read. */
DRAWBASE_API double UnitsTextToAngle(HTABLE table, const char* text);
DRAWBASE_API int UnitsTextToAngleEx(HTABLE table, const char* text, double* out, int relative);
DRAWBASE_API uint16_t UnitsGetAngularSystem(HTABLE table);
DRAWBASE_API int UnitsSetAngularSystem(HTABLE table, uint16_t system);
DRAWBASE_API int UnitsGetAngularPrec(HTABLE table);
DRAWBASE_API int UnitsGetAngularDirection(HTABLE table);
DRAWBASE_API int UnitsSetAngularDirection(HTABLE table, int direction);
DRAWBASE_API double UnitsGetAngularOffset(HTABLE table);
DRAWBASE_API int UnitsSetAngularOffset(HTABLE table, double degrees);
DRAWBASE_API int UnitsGetAngularUnit(HTABLE table, char* buf, int len);
DRAWBASE_API int UnitsSetAngularUnit(HTABLE table, const char* name);

/* Scale texts: "1 : 100" when paper and model units are the same, "10 mm = 1 m" otherwise,
 * 1" = 4'-0" in architectural drawings. UnitsGetScaleValue returns paper / model length, 0.0 on
 * failure. */
DRAWBASE_API int UnitsMakeScaleString(HTABLE table, double scale, char* buf, int len);
DRAWBASE_API double UnitsGetScaleValue(HTABLE table, const char* text);

/* Reads the scale system `entryId` of the application's "ScaleSystem_Table": its two numbers
 * and two texts (each text at most DB_SCALE_SYSTEM_TEXT_MAX bytes with the terminator), and
 * returns its table of scales (null when unknown). A fresh install has a metric and an
 * imperial system. */
#define DB_SCALE_SYSTEM_TEXT_MAX 64
DRAWBASE_API HTABLE AppGetScaleSystem(AppStruct* app, uint32_t entryId, uint16_t* number1,
                                      uint16_t* number2, char* text1, char* text2);

/* ---- lengths and angles of a drawing -----------------------------------------------------
 * The drawing's defaults table (or a print space's) gives the units. HUGE_VAL is the
 * indeterminate value: it reads "Indeterminate", and that text reads back as HUGE_VAL with the
 * result 0. `printSpace` 0xFFFFFFFF is the active space, 0 model space; `kind` 1 length, 2 length
 * in the second paper unit, 3 area, 4 volume. Text functions return 1 or 0 and always
 * terminate the buffer. */
DRAWBASE_API uint32_t DrawingGetCoordSpaceUnit(DrawingStruct* drawing, int second);
DRAWBASE_API int DrawingStdNumericToText(DrawingStruct* drawing, double value, char* buf, int len,
                                         int secondPaper);
DRAWBASE_API int DrawingStdNumericToTextEx(DrawingStruct* drawing, double value, char* buf, int len,
                                           uint16_t sourceIsPaper, uint16_t targetUnitVar);
DRAWBASE_API int DrawingStdNumericToTextEx2(DrawingStruct* drawing, double value, char* buf, int len,
                                            int secondPaper, HTABLE table);
DRAWBASE_API int DrawingStdNumericToTextEx3(DrawingStruct* drawing, double value, char* buf, int len,
                                            uint16_t sourceIsPaper, uint16_t targetUnitVar,
                                            HTABLE table);
DRAWBASE_API int DrawingStdNumericToTextAdv(DrawingStruct* drawing, uint32_t printSpace, double value,
                                            char* buf, int len, int kind);
DRAWBASE_API int DrawingStdTextToNumeric(DrawingStruct* drawing, const char* text, double* out,
                                         int secondPaper);
DRAWBASE_API int DrawingStdTextToNumericEx(DrawingStruct* drawing, const char* text, double* out,
                                           uint16_t reserved, uint16_t unitVar);
DRAWBASE_API int DrawingStdTextToNumericEx2(DrawingStruct* drawing, const char* text, double* out,
                                            int secondPaper, HTABLE table);
DRAWBASE_API int DrawingStdTextToNumericEx3(DrawingStruct* drawing, const char* text, double* out,
                                            uint16_t reserved, uint16_t unitVar, HTABLE table);
/* `resultSpace` 0xFFFFFFFF: the active space's unit; 0 model units; other: paper units. */
DRAWBASE_API int DrawingStdTextToNumericAdv(DrawingStruct* drawing, uint32_t printSpace,
                                            const char* text, double* out, int kind,
                                            uint32_t resultSpace);
DRAWBASE_API int DrawingStdAngleToText(DrawingStruct* drawing, double radians, char* buf, int len,
                                       int relative, int normalize);
DRAWBASE_API int DrawingStdAngleToTextAdv(DrawingStruct* drawing, uint32_t printSpace, double radians,
                                          char* buf, int len, int relative, int normalize);
DRAWBASE_API int DrawingStdTextToAngle(DrawingStruct* drawing, const char* text, double* out,
                                       int relative);
DRAWBASE_API int DrawingStdTextToAngleAdv(DrawingStruct* drawing, uint32_t printSpace,
                                          const char* text, double* out, int relative);
DRAWBASE_API int DrawingMakeScaleString(DrawingStruct* drawing, double scale, char* buf, int len);
DRAWBASE_API double DrawingGetScaleValue(DrawingStruct* drawing, const char* text);
/* Millimetres per unit of the drawing's unit, divided by 25.4. */
DRAWBASE_API double DrawingGetUnitsToInternalZoomFactor(DrawingStruct* drawing);

DRAWBASE_END_C

#ifdef __cplusplus
/* The single forms of the parsers: each reads from the start of `text` (no leading white
 * space) and returns the number of bytes consumed, or -1. `arg` is the decimal separator code
 * (0 for the locale separator) for the distances and DMS, the angular direction for bearings.
 * Distances are in inches (architectural, engineering) or plain (fractional); angles in
 * degrees. */
extern "C" {
DRAWBASE_API int OnArchDist(const char* text, double& out, int arg);
DRAWBASE_API int OnEngDist(const char* text, double& out, int arg);
DRAWBASE_API int OnFractDist(const char* text, double& out, int arg);
DRAWBASE_API int OnDMSAngle(const char* text, double& out, int arg);
DRAWBASE_API int OnSurvAngle(const char* text, double& out, int arg);
}
#endif

#endif /* DRAWBASE_UNITS_H */
