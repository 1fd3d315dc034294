/*
 * TxNarrowText.h - the narrow-text entry points of the demo program: it
 * works in narrow text (the ANSI code page, which is UTF-8 here) and crosses
 * into the wide-text libraries through these conversions, the narrow
 * parameter setter and the narrow camera name.
 */
#ifndef TX_NARROW_TEXT_H
#define TX_NARROW_TEXT_H

#include <stdint.h>

#include "CsmCameraManager.h"
#include "TxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* *pLength = the number of bytes before the terminator. */
TxResultCode TxStringGetLengthA(const char* string, uint32_t* pLength);
/* Wide text into the ANSI code page; a null arAChars only measures. Returns
 * the byte count without the terminator. */
TxResultCode TxStringWToA(const wchar_t* srcString, char* arAChars);
/* UTF-8 into wide text; a null arWChars only measures. aCharsLength -1 reads
 * up to and with the terminator, which is then not counted. */
TxResultCode TxStringUtf8ToW(const char* srcString, wchar_t* arWChars, int aCharsLength);
/* The srcValueLength bytes of one UTF-8 character into one wide character;
 * returns 1. */
TxResultCode TxCharUtf8ToW(const char* arAChars, int srcValueLength, wchar_t* arWChars);
/* TxParameterSet with narrow text: characters, character arrays, strings and
 * string arrays are converted to wide text first; other values pass as they
 * are. */
TxResultCode TxParameterSetA(uint32_t key, const void* pValue, const TxParameterDescriptor* pRootDescriptor,
                             void* pRootParameterData);
/* Sets a camera parameter by id. While the camera captures only the mirrors
 * and AutomaticSettings may change (-7 for any other id). */
TxResultCode CsmCameraSetParameter(CsmCamera hCamera, int parameterId, const void* pValue);

#ifdef __cplusplus
}

/* The camera's name in the ANSI code page; a null value measures. Returns the
 * name's length in bytes in both cases; a buffer must hold length + 1. */
TxResultCode CsmCameraGetName(CsmCamera hCamera, char* value);
#endif

#endif /* TX_NARROW_TEXT_H */
