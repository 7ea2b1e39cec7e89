// Basic types of the drawbase interface: fixed-width integer names, text characters,
// result codes, the export macro and the opaque handle declarations shared by every family.
//
// Threads: each family's header says which of its calls may run on which thread.
#ifndef DRAWBASE_TYPES_H
#define DRAWBASE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DRAWBASE_API __attribute__((visibility("default")))
#else
#define DRAWBASE_API
#endif

#ifdef __cplusplus
#define DRAWBASE_EXTERN_C extern "C"
#define DRAWBASE_BEGIN_C extern "C" {
#define DRAWBASE_END_C }
#else
#define DRAWBASE_EXTERN_C
#define DRAWBASE_BEGIN_C
#define DRAWBASE_END_C
#endif

/* Integer words: 32-bit unsigned and signed values keep their width on 64-bit. */
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef int BOOL;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t HRESULT;

/* Pointer-sized words: anything that carries a pointer (user data, positions, tags). */
typedef uintptr_t DB_UINT_PTR;
typedef intptr_t DB_INT_PTR;

/* Text: narrow text is UTF-8, wide text is UTF-16. */
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Result codes of the automation-style calls. */
#define DB_S_OK ((HRESULT)0)
#define DB_S_FALSE ((HRESULT)1)
#define DB_E_NOTIMPL ((HRESULT)0x80004001)
#define DB_E_NOINTERFACE ((HRESULT)0x80004002)
#define DB_E_POINTER ((HRESULT)0x80004003)
#define DB_E_FAIL ((HRESULT)0x80004005)
#define DB_E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DB_E_INVALIDARG ((HRESULT)0x80070057)

/* A 16-byte globally unique identifier. */
typedef struct DbGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} DbGuid;
typedef DbGuid GUID;

/* Opaque handles: pointers to the library's records. */
typedef struct AppStruct AppStruct;
typedef struct DrawingStruct DrawingStruct;
typedef struct GraphicStruct GraphicStruct;
typedef struct VertexStruct VertexStruct;
typedef struct MatrixStruct MatrixStruct;
typedef struct ExtentsStruct ExtentsStruct;
typedef struct ViewportStruct ViewportStruct;
typedef struct CameraStruct CameraStruct;
typedef AppStruct* HAPP;
typedef DrawingStruct* HDRAWING;
typedef GraphicStruct* HGRAPHIC;
typedef VertexStruct* HVERTEX;
typedef MatrixStruct* HMATRIX;

#endif /* DRAWBASE_TYPES_H */
