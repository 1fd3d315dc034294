/*
 * TxCore.h - the core runtime of the Tarvex libraries.
 *
 * Result codes and their default messages, the error hooks, memory blocks,
 * wide strings and their UTF-8 conversion, module information, the processor
 * check, byte streams (null, file, memory), growable lists, stream readers and
 * writers with a byte order, and parameter descriptor tables.
 *
 * Wide text is wchar_t (32 bits on this platform); narrow text is UTF-8.
 * Every function returns a TxResultCode unless its comment says otherwise.
 */
#ifndef TX_CORE_H
#define TX_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- results */

typedef int32_t TxResultCode;

#define TX_OK 0
#define TX_ERROR_GENERAL -1
#define TX_ERROR_CORE -2
#define TX_ERROR_NULL_REFERENCE -3
#define TX_ERROR_OUT_OF_MEMORY -4
#define TX_ERROR_NOT_IMPLEMENTED -5
#define TX_ERROR_NOT_SUPPORTED -6
#define TX_ERROR_INVALID_OPERATION -7
#define TX_ERROR_OVERFLOW -8
#define TX_ERROR_INDEX_OUT_OF_RANGE -9
#define TX_ERROR_INVALID_ARGUMENT -10
#define TX_ERROR_NULL_ARGUMENT -11
#define TX_ERROR_ARGUMENT_OUT_OF_RANGE -12
#define TX_ERROR_INVALID_FORMAT -13
#define TX_ERROR_IO -14
#define TX_ERROR_END_OF_STREAM -15
#define TX_ERROR_EXTERNAL -90
#define TX_ERROR_WIN32 -91
#define TX_ERROR_COM -92
#define TX_ERROR_CLR -93
#define TX_ERROR_INVALID_PARAMETER_ID -100
#define TX_ERROR_PARAMETER_READ_ONLY -101

#define TX_SUCCEEDED(code) ((code) >= 0)
#define TX_FAILED(code) ((code) < 0)

/* Copies the default message of a negative code into buffer (when not null)
 * and returns its length without the terminator; -1 for codes >= 0. */
int TxErrorGetDefaultMessageW(int code, wchar_t* buffer);

/* Error hooks: the one place where errors could be traced. They keep nothing. */
int TxFunctionEnter(void);
void TxErrorSet(TxResultCode code, const wchar_t* message, int arg1, int arg2, int arg3, int arg4);
void TxErrorSetWin32(const wchar_t* functionName);
void TxErrorPassUp(int arg1, int arg2, int arg3);

/* ----------------------------------------------------------------- memory */

/* A block of size bytes (uninitialised, or zeroed) into *ppBlock, freed with
 * TxFree; size 0 still gives a block of its own. -4 (and *ppBlock null) when
 * memory runs out. */
TxResultCode TxAlloc(uint32_t size, void** ppBlock);
TxResultCode TxAllocZeroed(uint32_t size, void** ppBlock);
/* Resizes *ppBlock (null: allocates); size 0 frees it and sets it null. On -4
 * the old block stays valid. */
TxResultCode TxRealloc(void** ppBlock, uint32_t size);
/* Frees a block of the libraries; null is accepted. */
void TxFree(void* pBlock);

/* memcpy and memmove; size 0 accepts null pointers. */
TxResultCode TxMemoryCopy(void* pDstBlock, const void* pSrcBlock, uint32_t size);
TxResultCode TxMemoryMove(void* pDstBlock, const void* pSrcBlock, uint32_t size);
/* Sets size bytes to the low byte of value (TxMemoryFill is the same). */
TxResultCode TxMemorySet(void* pBlock, int value, uint32_t size);
TxResultCode TxMemoryFill(void* pBlock, int value, uint32_t size);
/* *pResult < 0, 0 or > 0 as memcmp: the first unequal byte, unsigned, decides. */
TxResultCode TxMemoryCompare(const void* pBlock1, const void* pBlock2, uint32_t size, int* pResult);

/* Entry i is i with its eight bits reversed. */
const uint8_t* TxGetBitReversalTable(void);

/* ------------------------------------------------------------ wide strings */

/* The length in characters, without the terminator. */
TxResultCode TxStringGetLengthW(const wchar_t* string, uint32_t* pLength);
/* Null dstString: returns the length. Otherwise copies with the terminator, returns 0. */
TxResultCode TxStringCopyW(const wchar_t* srcString, wchar_t* dstString);
/* *pResult < 0, 0 or > 0, characters compared as unsigned code points. */
TxResultCode TxStringCompareW(const wchar_t* string1, const wchar_t* string2, int* pResult);
/* Returns the UTF-8 byte count without the terminator; null arAChars only measures. */
TxResultCode TxStringWToUtf8(const wchar_t* srcString, char* arAChars);
/* Returns the wide length; the new string is freed with TxFree. */
TxResultCode TxStringAToNewW(const char* srcString, wchar_t** pDstString);
/* No checks, no hooks: copies src when dst is not null, returns src's length. */
uint32_t TxStringCopyToBuffer(wchar_t* dst, const wchar_t* src);

/* ----------------------------------------------------- module information */

#define TX_MODULE_INFO_TEXT_LENGTH 64

typedef struct TxModuleInfoW {
  wchar_t Title[TX_MODULE_INFO_TEXT_LENGTH];
  wchar_t Product[TX_MODULE_INFO_TEXT_LENGTH];
  wchar_t Company[TX_MODULE_INFO_TEXT_LENGTH];
  wchar_t Notice[TX_MODULE_INFO_TEXT_LENGTH];
  int32_t VersionMajor;
  int32_t VersionMinor;
  int32_t VersionBuild;
  int32_t VersionRevision;
} TxModuleInfoW;

typedef struct TxModuleInfoA {
  char Title[TX_MODULE_INFO_TEXT_LENGTH];
  char Product[TX_MODULE_INFO_TEXT_LENGTH];
  char Company[TX_MODULE_INFO_TEXT_LENGTH];
  char Notice[TX_MODULE_INFO_TEXT_LENGTH];
  int32_t VersionMajor;
  int32_t VersionMinor;
  int32_t VersionBuild;
  int32_t VersionRevision;
} TxModuleInfoA;

/* The core library's module information. */
TxResultCode TxCoreGetInfoW(TxModuleInfoW* pInfo);

/* 1 when the processor runs SSE2 code, else 0 (no result code, no hooks).
 * Tests may set the environment variable TX_TEST_NO_SSE2=1 to make it answer 0. */
int TxCpuHasSse2(void);

/* ---------------------------------------------------------------- streams */

typedef struct TxStream* HTxStream;

typedef enum TxStreamKind {
  txskNull = 0,
  txskFile = 1,
  txskMemory = 2,
  txskCustom = 256
} TxStreamKind;

typedef enum TxFileMode {
  txfmAppend = 0,
  txfmCreate = 1,
  txfmCreateNew = 2,
  txfmOpen = 3,
  txfmOpenOrCreate = 4,
  txfmTruncate = 5
} TxFileMode;

typedef enum TxFileAccess {
  txfaRead = 1,
  txfaWrite = 2,
  txfaReadWrite = 3
} TxFileAccess;

typedef enum TxFileShare {
  txfsNone = 0,
  txfsRead = 1,
  txfsWrite = 2,
  txfsReadWrite = 3
} TxFileShare;

typedef enum TxSeekOrigin {
  txsoBegin = 0,
  txsoCurrent = 1,
  txsoEnd = 2,
  txsoForceInt32 = 0x7FFFFFFF /* not an origin: keeps every int value a valid TxSeekOrigin, so that bad ones can be refused */
} TxSeekOrigin;

/* The growable byte block inside a memory stream. */
typedef struct TxBuffer {
  uint32_t MaxLength;
  int32_t GrowthDelta; /* > 0 adds that much; -n adds Length / n (at least 1 byte); 0 cannot grow */
  uint32_t Length;     /* bytes allocated */
  uint8_t* Data;
} TxBuffer;

/* The shared null stream: reads nothing, drops writes, stays at position 0. */
HTxStream TxStreamGetNull(void);

/* File streams. Wide paths are converted to UTF-8 for the system; narrow paths
 * go to it unchanged. Directories are refused (-91). Share modes are enforced
 * among the streams of this process. */
TxResultCode TxFileStreamCreateW(const wchar_t* szPath, int mode, int access, int share, HTxStream* pHStream);
TxResultCode TxFileStreamCreateA(const char* szPath, int mode, int access, int share, HTxStream* pHStream);
TxResultCode TxFileStreamOpenReadW(const wchar_t* szPath, HTxStream* pHStream);
TxResultCode TxFileStreamOpenReadA(const char* szPath, HTxStream* pHStream);
TxResultCode TxFileStreamOpenWriteW(const wchar_t* szPath, int mode, HTxStream* pHStream);
TxResultCode TxFileStreamOpenWriteA(const char* szPath, int mode, HTxStream* pHStream);

/* A growable memory stream of its own block: capacity bytes at first, growing
 * by growthDelta (see TxBuffer) up to maxCapacity; -10 for capacity above
 * maxCapacity. The block goes with the stream unless detached. */
TxResultCode TxMemoryStreamCreateEx(uint32_t capacity, uint32_t maxCapacity, int32_t growthDelta, HTxStream* pHStream);
/* As TxMemoryStreamCreateEx with no (or capacity) bytes at first, doubling without limit. */
TxResultCode TxMemoryStreamCreate(HTxStream* pHStream);
TxResultCode TxMemoryStreamCreateWithCapacity(uint32_t capacity, HTxStream* pHStream);
/* A stream over the caller's block of length bytes, which never grows; ownsData
 * hands the block (from TxAlloc) to the stream, bufferVisible lets
 * TxMemoryStreamGetBuffer answer. */
TxResultCode TxMemoryStreamCreateFromBufferEx(void* pBuffer, uint32_t length, int canWrite, int ownsData,
                                              int bufferVisible, HTxStream* pHStream);
/* Read-only (writable) over the caller's block, which must outlive the stream. */
TxResultCode TxMemoryStreamCreateFromBuffer(const void* pBuffer, uint32_t length, HTxStream* pHStream);
TxResultCode TxMemoryStreamCreateFromBufferWritable(void* pBuffer, uint32_t length, HTxStream* pHStream);

/* Every stream function checks its arguments, then that the stream is open and
 * can do the operation (-6 when it cannot read, write or seek). Streams are
 * freed with TxStreamFree. */

/* Reads up to count bytes; *pCountRead = the bytes read (fewer at the end). */
TxResultCode TxStreamRead(HTxStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead);
/* *pValue = the next byte, or -1 at the end of the stream. */
TxResultCode TxStreamReadByte(HTxStream hStream, int* pValue);
/* Writes count bytes at the position. */
TxResultCode TxStreamWrite(HTxStream hStream, const void* pBuffer, uint32_t count);
/* Writes the low byte of value. */
TxResultCode TxStreamWriteByte(HTxStream hStream, int value);
/* The position in bytes from the start. */
TxResultCode TxStreamGetPosition(HTxStream hStream, int64_t* pValue);
/* Moves to value bytes from the start; -12 for a negative value. */
TxResultCode TxStreamSetPosition(HTxStream hStream, int64_t value);
/* The new position is offset, position + offset, or end + offset (txsoEnd, for
 * every kind); a position before the start gives -10 and leaves it unchanged. */
TxResultCode TxStreamSeek(HTxStream hStream, int64_t offset, TxSeekOrigin origin);
/* Hands written bytes on to the file or the callback. */
TxResultCode TxStreamFlush(HTxStream hStream);
/* *pValue = 1 when the stream is open and can read (write), else 0. */
TxResultCode TxStreamCanRead(HTxStream hStream, int* pValue);
TxResultCode TxStreamCanWrite(HTxStream hStream, int* pValue);
/* Closes the stream (the file, the callback's CloseProc); closing a closed
 * stream does nothing. */
TxResultCode TxStreamClose(HTxStream hStream);
/* Closes and frees a stream; null and the shared null stream are accepted, and
 * a callback or embedded stream whose Release answers 0 stays alive. */
void TxStreamFree(HTxStream hStream);

/* *ppBuffer = the memory stream's own bytes (still the stream's); -7 for another
 * kind of stream or one whose buffer is not visible. */
TxResultCode TxMemoryStreamGetBuffer(HTxStream hStream, void** ppBuffer);
/* The caller frees *ppBuffer with TxFree; the stream is closed afterwards. */
TxResultCode TxMemoryStreamDetachBuffer(HTxStream hStream, void** ppBuffer, uint32_t* pBufferLength);

/* Callback streams: after the common checks every operation goes to the
 * caller's procedure with its context, and a negative result comes back
 * unchanged. A null procedure makes its operation -5 (IsOpenProc null: the
 * stream is open until closed; Release null: freeing always proceeds). */
typedef struct TxStreamCallbacks {
  int (*IsOpenProc)(void* context);
  int (*CloseProc)(void* context);
  int (*FreeProc)(void* context);
  int (*FlushProc)(void* context);
  int (*GetPositionProc)(void* context, int64_t* pValue);
  int (*SetPositionProc)(void* context, int64_t value);
  int (*SeekProc)(void* context, int64_t offset, int origin);
  int (*ReadByteProc)(void* context, int* pValue);
  int (*ReadProc)(void* context, void* pBuffer, uint32_t count, uint32_t* pCountRead);
  int (*WriteByteProc)(void* context, int value);
  int (*WriteProc)(void* context, const void* pBuffer, uint32_t count);
  /* Asked first by TxStreamFree; 0 keeps the stream alive. */
  int (*Release)(void* context);
} TxStreamCallbacks;

/* A stream over the caller's callbacks and context into *pHStream; can* say
 * which operations it offers. */
TxResultCode TxCustomStreamCreate(const TxStreamCallbacks* pCallbacks, void* context, int canRead, int canWrite,
                                  int canSeek, HTxStream* pHStream);

/* Memory stream over storage of an outer object: the stream reads and writes
 * the outer object's TxBuffer in place (its Data must come from TxAlloc, as
 * growth reallocates it) and never frees it. It asks CanGrow before the
 * content grows (0 refuses: -8), tells LengthChanged the new content length
 * afterwards, and asks Release before freeing (0 keeps the stream). Every
 * callback is optional. Closing leaves it open; it cannot be detached. */
typedef struct TxEmbeddedStreamCallbacks {
  int (*CanGrow)(int64_t newLength, void* context);
  void (*LengthChanged)(int64_t newLength, void* context);
  int (*Release)(void* context);
} TxEmbeddedStreamCallbacks;

/* contentLength may not exceed pBuffer->Length; pCallbacks may be null. */
TxResultCode TxEmbeddedMemoryStreamCreate(TxBuffer* pBuffer, uint32_t contentLength,
                                          const TxEmbeddedStreamCallbacks* pCallbacks, void* context,
                                          HTxStream* pHStream);

/* ------------------------------------------------------------------ lists */

typedef struct TxList {
  int32_t MaxCapacity;
  int32_t GrowthDelta;
  int32_t Capacity;
  int32_t Count;
  void** Items;
} TxList;

/* Grows the list so that one more item fits; listName names it in messages. */
TxResultCode TxListEnsureCapacity(TxList* pList, const wchar_t* listName);
/* Appends item, growing the list first when it is full. */
TxResultCode TxListAdd(TxList* pList, const wchar_t* listName, void* item);
/* *pItem = the item at index (0 to Count - 1). */
TxResultCode TxListGetItem(const TxList* pList, int32_t index, void** pItem);
/* Removes the item at index; the later items move down, keeping their order. */
TxResultCode TxListRemoveAt(TxList* pList, int32_t index);

#define TX_LIST_ENSURE_CAPACITY(list) TxListEnsureCapacity(&(list), L"(" L## #list L")")
#define TX_LIST_ADD(list, item) TxListAdd(&(list), L"(" L## #list L")", (item))

/* ------------------------------------------------- stream reader / writer */

typedef enum TxByteOrder {
  txboLittleEndian = 0,
  txboBigEndian = 1
} TxByteOrder;

typedef struct TxStreamReader* HTxStreamReader;
typedef struct TxStreamWriter* HTxStreamWriter;

/* A reader of integers in byteOrder (TxByteOrder) from hStream into *pHReader,
 * freed with TxStreamReaderFree, which also frees the stream when ownsStream. */
TxResultCode TxStreamReaderCreate(HTxStream hStream, int ownsStream, int byteOrder, HTxStreamReader* pHReader);
void TxStreamReaderFree(HTxStreamReader hReader);
TxResultCode TxStreamReaderGetByteOrder(HTxStreamReader hReader, int* pValue);
/* The position of the stream underneath. */
TxResultCode TxStreamReaderGetPosition(HTxStreamReader hReader, int64_t* pValue);
TxResultCode TxStreamReaderSetPosition(HTxStreamReader hReader, int64_t value);
/* Each read takes exactly its bytes: -15 when the stream ends first. */
TxResultCode TxStreamReaderRead(HTxStreamReader hReader, void* pBuffer, uint32_t count);
/* One value of each size and sign, in the reader's byte order. */
TxResultCode TxStreamReaderReadByte(HTxStreamReader hReader, uint8_t* pValue);
TxResultCode TxStreamReaderReadSByte(HTxStreamReader hReader, int8_t* pValue);
TxResultCode TxStreamReaderReadUInt16(HTxStreamReader hReader, uint16_t* pValue);
TxResultCode TxStreamReaderReadUInt32(HTxStreamReader hReader, uint32_t* pValue);
TxResultCode TxStreamReaderReadInt32(HTxStreamReader hReader, int32_t* pValue);

/* A writer of integers in byteOrder into hStream, freed with
 * TxStreamWriterFree, which also frees the stream when ownsStream. */
TxResultCode TxStreamWriterCreate(HTxStream hStream, int ownsStream, int byteOrder, HTxStreamWriter* pHWriter);
void TxStreamWriterFree(HTxStreamWriter hWriter);
/* Each write passes the stream's failure up unchanged. */
TxResultCode TxStreamWriterWrite(HTxStreamWriter hWriter, const void* pBuffer, uint32_t count);
/* One value of each size, in the writer's byte order. */
TxResultCode TxStreamWriterWriteByte(HTxStreamWriter hWriter, uint8_t value);
TxResultCode TxStreamWriterWriteUInt16(HTxStreamWriter hWriter, uint16_t value);
TxResultCode TxStreamWriterWriteUInt32(HTxStreamWriter hWriter, uint32_t value);
TxResultCode TxStreamWriterWriteInt32(HTxStreamWriter hWriter, int32_t value);

/* ------------------------------------------------------------- parameters */

typedef enum TxParameterType {
  txptStruct = 0,
  txptByte = 1,
  txptSByte = 2,
  txptUInt16 = 3,
  txptInt16 = 4,
  txptUInt32 = 5,
  txptInt32 = 6,
  txptUInt64 = 7,
  txptInt64 = 8,
  txptBoolean = 10,
  txptChar = 20, /* one wchar_t */
  txptSingle = 30,
  txptDouble = 31,
  txptString = 100, /* a pointer to a wide string */
  txptArray = 0x400
} TxParameterType;

typedef enum TxParameterCode {
  txpcValue = 0,
  txpcType = 1,
  txpcIsStatic = 2,
  txpcIsReadOnly = 3,
  txpcName = 4,
  txpcArrayLength = 6,
  txpcHasMinValue = 10,
  txpcMinValue = 11,
  txpcHasMaxValue = 12,
  txpcMaxValue = 13,
  txpcHasStdValues = 20,
  txpcStdValueCount = 22,
  txpcStdValue = 23,
  txpcStdValueName = 24,
  txpcChildCount = 90,
  txpcChildId = 91
} TxParameterCode;

#define TX_PARAMETER_KEY(id, index, code) \
  ((uint32_t)((uint32_t)((id)&0xFFFF) | ((uint32_t)((index)&0xFF) << 16) | ((uint32_t)((code)&0xFF) << 24)))

typedef TxResultCode (*TxParameterGetProc)(void* pParentData, void* pValue);
typedef TxResultCode (*TxParameterSetProc)(void* pParentData, const void* pValue);
/* index -1: the count; else writes value index to pValue or its name to pName. */
typedef int (*TxParameterGetStdValueProc)(int index, void* pValue, wchar_t* pName);

typedef struct TxParameterDescriptor {
  int32_t Id;
  int32_t Type;
  int32_t IsStatic;
  int32_t IsReadOnly;
  const wchar_t* Name;
  int32_t Offset;
  void* StaticValue;
  int32_t ArrayLength;
  const void* MinValue;
  const void* MaxValue;
  TxParameterGetProc GetProc;
  TxParameterSetProc SetProc;
  TxParameterGetStdValueProc GetStdValueProc;
  int32_t ChildCount;
  const struct TxParameterDescriptor* Children;
} TxParameterDescriptor;

/* Reads what the key's code names from the parameter with the key's id (only
 * the low 16 bits of Id are compared; the first descriptor met depth first
 * wins). pRootParameterData is the settings record the root describes.
 * Values travel through pValue as their bytes; a string as its wide text (a
 * buffer to fill, or null to measure); a string array as an array of
 * ArrayLength buffer pointers, where a null pointer receives its string's
 * length instead. A child id (txpcChildId) is written as 16 bits. Returns 0,
 * or a length for a measured string, or a get or standard-value procedure's
 * non-negative result (txpcStdValueCount: the count, also written). */
TxResultCode TxParameterGet(uint32_t key, void* pValue, const TxParameterDescriptor* pRootDescriptor,
                            void* pRootParameterData);
/* Checks the value against the descriptor (read-only, bounds, standard
 * values) and stores it: through SetProc, else by size into the record or
 * StaticValue. Strings are stored only by a SetProc. The key carries an id
 * only. */
TxResultCode TxParameterSet(uint32_t key, const void* pValue, const TxParameterDescriptor* pRootDescriptor,
                            void* pRootParameterData);

#ifdef __cplusplus
}
#endif

#endif /* TX_CORE_H */
