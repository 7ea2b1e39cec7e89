/* Cameras: a 3D view given by an eye point, a target point and an up direction, with a view
 * angle, a step coefficient for interactive movement, view flags and the settings a render
 * engine reads. Viewports and camera graphics carry cameras; a viewport's view matrix is built
 * from its camera (CameraGetMatrix).
 *
 * Axes of a camera (each a new free vertex that the caller disposes, or null when it cannot
 * be formed because a length is at most 1e-7):
 *   Z = (target - eye) normalised, the view direction;
 *   Y = up normalised;
 *   X = Z x Y, to the right of the view.
 *
 * Validation runs after every move, turn and rotation: up is normalised, and when it is not
 * perpendicular to the view direction it is made so by removing its component along that
 * direction. A camera whose eye lies on its target, whose up has no length, or whose up is
 * parallel to the view direction fails validation and is reset to its defaults (everything
 * but the attached object); the call then returns 0.
 *
 * Values that are not finite are never stored: a setter given one, or a move or turn whose
 * result would not be finite, changes nothing and returns 0.
 */
#ifndef DRAWBASE_CAMERA_H
#define DRAWBASE_CAMERA_H

#include <drawbase/types.h>
#include <drawbase/wrapper.h>

/* Flag bits (CameraGetFlags). Bits 0x0F00 hold a 4-bit value, 1 by default. */
#define DB_CAMERA_PERSPECTIVE 0x0001u
#define DB_CAMERA_CENTERED 0x0002u /* turns about the eye instead of the target */
#define DB_CAMERA_AUTOTARGET 0x0008u
#define DB_CAMERA_WIREFRAME_PERSPECTIVE 0x0080u
#define DB_CAMERA_FLAGS_DEFAULT 0x010Au
/* Extended flags (CameraGetFlagsEx); bit 0x4 is clear by default. */
#define DB_CAMERA_FLAGS_EX_DEFAULT 0x0000u

/* Defaults of a new camera. */
#define DB_CAMERA_STEP_DEFAULT 0.5
#define DB_CAMERA_ANGLE_DEFAULT 0.2617993877991494 /* pi / 12 */

/* The settings render engines read from a camera; the library stores and copies them. */
typedef struct DbCameraRenderSettings {
  uint16_t quality;        /* render quality type */
  uint16_t reserved;
  uint32_t type;           /* render type */
  uint32_t mode;           /* render mode */
  uint32_t externalMode;   /* render external mode */
  uint32_t iterationCount; /* radiosity iteration count */
  int16_t radQuality;      /* radiosity quality */
  double radMinArea;       /* radiosity minimum area */
  double radMaxArea;       /* radiosity maximum area */
} DbCameraRenderSettings;

/* The settings of a new camera: quality 1, type 1, mode 1, external mode 0, 4 iterations,
 * radiosity quality 1, areas 0.01 and 1.0. */
#define DB_CAMERA_RENDER_DEFAULTS {1, 0, 1, 1, 0, 4, 1, 0.01, 1.0}

DRAWBASE_BEGIN_C

/* ---- lifetime ---------------------------------------------------------------------------- */

/* A new camera with the defaults: eye (0, 0, 1), target (0, 0, 0), up (0, 1, 0), flags
 * 0x010A, step coefficient 0.5, angle pi/12, default render settings, empty render style
 * name, extended flags 0. Null (result code 1) when memory is exhausted. */
DRAWBASE_API CameraStruct* CameraNewEx(void);
/* Releases the attached object and the render style name, frees the record and clears *cam;
 * null or a cleared handle is a no-op. */
DRAWBASE_API void CameraDispose(CameraStruct** cam);
/* A new camera with the flags, extended flags, eye, target, up, step coefficient, angle,
 * render settings and render style name of cam (not its attached object); null for a null cam
 * or when memory is exhausted (result code 1). */
DRAWBASE_API CameraStruct* CameraCopyEx(const CameraStruct* cam);
/* The same copied into `to`, whose attached object stays. Returns 1; 0 for a null argument
 * or when the render style name cannot be copied (then `to` is unchanged). Copying a camera
 * onto itself does nothing and returns 1. */
DRAWBASE_API int CameraCopyFrom(const CameraStruct* from, CameraStruct* to);
/* Sets the eye, target and up vector; a null vertex leaves that vector as it is. The set is
 * stored as given (a degenerate set is reset by the next move or turn); 0 and nothing changes
 * for a null camera or a coordinate that is not finite. */
DRAWBASE_API int CameraSetParameters(CameraStruct* cam, const VertexStruct* eye, const VertexStruct* target,
                                     const VertexStruct* up);
/* Resets every field to its default; the attached object stays (it belongs to the camera).
 * Returns 1, 0 for a null camera. */
DRAWBASE_API int CameraSetDefaultParameters(CameraStruct* cam);

/* ---- the attached object --------------------------------------------------------------- */

/* The object owned by the camera (null when none). Setting one takes over the caller's
 * reference and releases the previous object (unless it is the same). */
DRAWBASE_API DbWrapper* CameraGetAttachedObject(const CameraStruct* cam);
DRAWBASE_API int CameraSetAttachedObject(CameraStruct* cam, DbWrapper* object);

/* ---- vectors and the view matrix -------------------------------------------------------- */

/* Copies the eye, the target or the up vector into `out`; 1, or 0 for a null argument. */
DRAWBASE_API int CameraGetEye(const CameraStruct* cam, VertexStruct* out);
DRAWBASE_API int CameraGetTarget(const CameraStruct* cam, VertexStruct* out);
DRAWBASE_API int CameraGetUp(const CameraStruct* cam, VertexStruct* out);
/* The camera axes as new free vertices (see above); null when degenerate. */
DRAWBASE_API VertexStruct* CameraGetXVector(const CameraStruct* cam);
DRAWBASE_API VertexStruct* CameraGetYVector(const CameraStruct* cam);
DRAWBASE_API VertexStruct* CameraGetZVector(const CameraStruct* cam);
/* The view matrix, world to view coordinates: MatrixBasisTo(eye, eye + X, eye + up, eye), so
 * that x points right, y along up and z from the target toward the eye; the eye maps to the
 * origin and the target to (0, 0, -distance). The identity (with the trace "Bad camera
 * parameters") when X cannot be formed; null for a null camera. */
DRAWBASE_API MatrixStruct* CameraGetMatrix(const CameraStruct* cam);
/* A new camera whose view matrix is m: eye = (0, 0, 0), up = (0, 1, 0) as a direction and
 * target = (0, 0, -1) taken back through the inverse of m. The caller's matrix is never
 * changed. An orthonormal m with a negative determinant has its z axis flipped first (in a
 * private copy); an m that is not orthonormal is inverted with the general inverse and the
 * resulting camera validated (up normalised and made perpendicular). Null for a singular or
 * non-finite m, for a result that fails validation, or when memory is exhausted. A null m is
 * the identity. */
DRAWBASE_API CameraStruct* CameraFromMatrix(const MatrixStruct* m);

/* ---- moves, turns and rotations (all validate; see above) ------------------------------ */

/* Move eye and target together by d along X, Y or Z (a positive d along Z goes toward the
 * target). 0 and nothing moves when the axis cannot be formed. */
DRAWBASE_API int CameraMoveX(CameraStruct* cam, double d);
DRAWBASE_API int CameraMoveY(CameraStruct* cam, double d);
DRAWBASE_API int CameraMoveZ(CameraStruct* cam, double d);
/* Turn about the X or Y axis: through the eye for a centered camera (with angle), through the
 * target otherwise (with -angle). */
DRAWBASE_API int CameraTurnOverX(CameraStruct* cam, double angle);
DRAWBASE_API int CameraTurnOverY(CameraStruct* cam, double angle);
/* The explicit forms: about the axis through the eye (centered) or the target. */
DRAWBASE_API int CameraTurnOverXCentered(CameraStruct* cam, double angle);
DRAWBASE_API int CameraTurnOverYCentered(CameraStruct* cam, double angle);
DRAWBASE_API int CameraTurnOverXNotCentered(CameraStruct* cam, double angle);
DRAWBASE_API int CameraTurnOverYNotCentered(CameraStruct* cam, double angle);
/* Roll about the view direction through the target. */
DRAWBASE_API int CameraTurnOverZ(CameraStruct* cam, double angle);
/* Transforms eye and target as points and up as a direction by m (null: the identity), then
 * validates. */
DRAWBASE_API int CameraRotate(CameraStruct* cam, const MatrixStruct* m);

/* ---- flags ----------------------------------------------------------------------------- */

/* One flag bit each; the setters return 1 (0 for a null camera). CameraSetPerspective sets
 * only the perspective bit (ViewportSetPerspective sets the wire-frame bit with it). */
DRAWBASE_API int CameraIsPerspective(const CameraStruct* cam);
DRAWBASE_API int CameraSetPerspective(CameraStruct* cam, int on);
DRAWBASE_API int CameraIsCentered(const CameraStruct* cam);
DRAWBASE_API int CameraSetCentered(CameraStruct* cam, int on);
DRAWBASE_API int CameraIsAutoTargeting(const CameraStruct* cam);
DRAWBASE_API int CameraSetAutoTargeting(CameraStruct* cam, int on);
DRAWBASE_API int CameraIsWireFramePerspective(const CameraStruct* cam);
DRAWBASE_API int CameraSetWireFramePerspective(CameraStruct* cam, int on);
/* The whole flag words (0 for a null camera). */
DRAWBASE_API uint16_t CameraGetFlags(const CameraStruct* cam);
DRAWBASE_API int CameraSetFlags(CameraStruct* cam, uint16_t flags);
DRAWBASE_API uint16_t CameraGetFlagsEx(const CameraStruct* cam);
DRAWBASE_API int CameraSetFlagsEx(CameraStruct* cam, uint16_t flags);

/* ---- step coefficient, angle, render settings, render style name ----------------------- */

/* The setters accept only values strictly between 0 and 1 (step) and 0 and pi (angle): 1 when
 * stored, 0 when the value was ignored. The getters answer 0 for a null camera. */
DRAWBASE_API double CameraGetStepCoefficient(const CameraStruct* cam);
DRAWBASE_API int CameraSetStepCoefficient(CameraStruct* cam, double step);
DRAWBASE_API double CameraGetAngle(const CameraStruct* cam);
DRAWBASE_API int CameraSetAngle(CameraStruct* cam, double angle);
/* Copies the render settings out or in; 1, or 0 for a null argument. */
DRAWBASE_API int CameraGetRenderSettings(const CameraStruct* cam, DbCameraRenderSettings* out);
DRAWBASE_API int CameraSetRenderSettings(CameraStruct* cam, const DbCameraRenderSettings* settings);
/* The render style name (UTF-16). The getter copies at most size - 1 characters, terminates
 * and returns the full length (with a null buffer the length only; -1 for a null camera). The
 * setter stores a copy of any length (null or empty clears it): 1, or 0 with the old name
 * kept when memory is exhausted or the camera is null. */
DRAWBASE_API LONG CameraGetRenderStyleName(const CameraStruct* cam, WCHAR* buffer, LONG size);
DRAWBASE_API int CameraSetRenderStyleName(CameraStruct* cam, const WCHAR* name);

DRAWBASE_END_C

#endif /* DRAWBASE_CAMERA_H */
