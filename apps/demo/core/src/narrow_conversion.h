// The conversion core of the narrow-text entry points.
#pragma once

#include "TxCore.h"

// Converts aCharsLength bytes (-1: up to and with the terminator) of UTF-8
// (useUtf8 set) or ANSI text into at most wCharsLength wide characters (0:
// only measure). Returns the count, less the terminator for -1.
TxResultCode TxCharsAToW(int useUtf8, int wCharsLength, int aCharsLength, const char* arAChars, wchar_t* arWChars);

// The most a converted length may be: the system converters count in int.
constexpr int kMaxConvertedLength = (1 << 30) - 1;
