/** @file
    Scalar types, handles and result codes shared by every library of the toolkit. A
    function's KResult is negative on failure (one of the K_E_ codes below, its details
    in the thread's last error, KError.h) and zero or positive on success. */
#ifndef KTYPES_H
#define KTYPES_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
#define K_EXTERN_C_BEGIN extern "C" {
#define K_EXTERN_C_END }
#else
#define K_EXTERN_C_BEGIN
#define K_EXTERN_C_END
#endif

typedef int32_t KResult;  /* negative: failure; zero or positive: success (a count or length where stated) */
typedef int32_t KBool;    /* 32-bit boolean: nonzero is true */
typedef wchar_t KChar;    /* wide character: 4 bytes holding UTF-32 on this platform */

#define K_TRUE 1
#define K_FALSE 0

#define K_SUCCEEDED(r) ((r) >= 0)
#define K_FAILED(r) ((r) < 0)

/* Result codes; their default messages are in the table of KError.cpp. */
#define K_OK 0
#define K_E_FAILED (-1)
#define K_E_CORE (-2)
#define K_E_NULL_REFERENCE (-3)
#define K_E_OUT_OF_MEMORY (-4)
#define K_E_NOT_IMPLEMENTED (-5)
#define K_E_NOT_SUPPORTED (-6)
#define K_E_INVALID_OPERATION (-7)
#define K_E_OVERFLOW (-8)
#define K_E_INDEX_OUT_OF_RANGE (-9)
#define K_E_ARGUMENT (-10)
#define K_E_ARGUMENT_NULL (-11)
#define K_E_ARGUMENT_OUT_OF_RANGE (-12)
#define K_E_FORMAT (-13)
#define K_E_IO (-14)
#define K_E_END_OF_STREAM (-15)
#define K_E_INVALID_ENUM_ARGUMENT (-16)
#define K_E_ARITHMETIC (-17)
#define K_E_INVALID_CAST (-18)
#define K_E_DIRECTORY_NOT_FOUND (-19)
#define K_E_DRIVE_NOT_FOUND (-20)
#define K_E_FILE_NOT_FOUND (-21)
#define K_E_FILE_LOAD (-22)
#define K_E_PATH_TOO_LONG (-23)
#define K_E_SECURITY (-24)
#define K_E_EXTERNAL (-90)
#define K_E_WIN32 (-91)
#define K_E_COM (-92)
#define K_E_CLR (-93)
#define K_E_SYS (-94)
#define K_E_PARAMETER (-100)
#define K_E_PARAMETER_READ_ONLY (-101)

/* A point of two doubles in pixel coordinates. */
typedef struct KPointD {
  double X;
  double Y;
} KPointD;

#endif /* KTYPES_H */
