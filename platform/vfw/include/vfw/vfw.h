/*
 * vfw.h - a small stand-in for the Video for Windows calls that write AVI
 * files: the AVIFile functions over our own RIFF writer (with the OpenDML
 * extension, so files may pass 4 GiB), the compressed-stream wrapper with two
 * compressors ("DIB " uncompressed and 'MJPG' Motion JPEG), and the compressor
 * choice, whose dialog is a replaceable chooser.
 *
 * One video stream per file. Records keep the field names and order programs
 * know; sizes are those of this platform (cbSize = sizeof the record).
 * Handles are objects of this layer; a file is finished (headers patched,
 * indexes written) when its last reference - the file's or a stream's - is
 * released.
 */
#ifndef TX_VFW_H
#define TX_VFW_H

#include <stdint.h>
#include <wchar.h>

#include "gdi/gdi.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TX_HRESULT_DECLARED
#define TX_HRESULT_DECLARED
typedef int32_t HRESULT;
#endif
#ifndef TX_HWND_DECLARED
#define TX_HWND_DECLARED
typedef struct TxWindowHandle* HWND;
#endif
typedef uint32_t FOURCC;
typedef struct TxCompressorHandle* HIC;
typedef struct TxAviFile* PAVIFILE;
typedef struct TxAviStream* PAVISTREAM;

#define mmioFOURCC(a, b, c, d) \
  ((FOURCC)(uint8_t)(a) | ((FOURCC)(uint8_t)(b) << 8) | ((FOURCC)(uint8_t)(c) << 16) | ((FOURCC)(uint8_t)(d) << 24))

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
#define ICHANDLER_DIB mmioFOURCC('D', 'I', 'B', ' ')
#define ICHANDLER_MJPG mmioFOURCC('M', 'J', 'P', 'G')

#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED ((HRESULT)0x80044065u)
#define AVIERR_BADFORMAT ((HRESULT)0x80044066u)
#define AVIERR_MEMORY ((HRESULT)0x80044067u)
#define AVIERR_INTERNAL ((HRESULT)0x80044068u)
#define AVIERR_BADFLAGS ((HRESULT)0x80044069u)
#define AVIERR_BADPARAM ((HRESULT)0x8004406Au)
#define AVIERR_BADSIZE ((HRESULT)0x8004406Bu)
#define AVIERR_BADHANDLE ((HRESULT)0x8004406Cu)
#define AVIERR_FILEWRITE ((HRESULT)0x8004406Fu)
#define AVIERR_FILEOPEN ((HRESULT)0x80044070u)
#define AVIERR_NOCOMPRESSOR ((HRESULT)0x80044071u)
#define AVIERR_ERROR ((HRESULT)0x800440C7u)

#define OF_WRITE 0x0001u
#define OF_CREATE 0x1000u

#define AVIIF_KEYFRAME 0x00000010u

#define ICMF_CHOOSE_ALLCOMPRESSORS 0x0008u
#define ICMF_COMPVARS_VALID 0x0001u
#define ICQUALITY_DEFAULT (-1)

typedef struct {
  int32_t left, top, right, bottom;
} AVIRECT;

typedef struct {
  FOURCC fccType;
  FOURCC fccHandler;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint16_t wPriority;
  uint16_t wLanguage;
  uint32_t dwScale;
  uint32_t dwRate;
  uint32_t dwStart;
  uint32_t dwLength;
  uint32_t dwInitialFrames;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwQuality;
  uint32_t dwSampleSize;
  AVIRECT rcFrame;
  uint32_t dwEditCount;
  uint32_t dwFormatChangeCount;
  wchar_t szName[64];
} AVISTREAMINFOW;

typedef struct {
  FOURCC fccType;
  FOURCC fccHandler;
  uint32_t dwKeyFrameEvery;
  uint32_t dwQuality; /* 0..10000; ICQUALITY_DEFAULT for the compressor's own */
  uint32_t dwBytesPerSecond;
  uint32_t dwFlags;
  void* lpFormat;
  uint32_t cbFormat;
  void* lpParms;
  uint32_t cbParms;
  uint32_t dwInterleaveEvery;
} AVICOMPRESSOPTIONS;

typedef struct {
  int32_t cbSize; /* sizeof(COMPVARS) */
  uint32_t dwFlags;
  HIC hic;
  FOURCC fccType;
  FOURCC fccHandler;
  BITMAPINFO* lpbiIn;
  BITMAPINFO* lpbiOut;
  void* lpBitsOut;
  void* lpBitsPrev;
  int32_t lFrame;
  int32_t lKey;
  int32_t lDataRate;
  int32_t lQ; /* 0..10000 or ICQUALITY_DEFAULT */
  int32_t lKeyCount;
  void* lpState;
  int32_t cbState;
} COMPVARS;

void AVIFileInit(void);
void AVIFileExit(void);
/* Creates (truncating) the file; nothing is written before the first frame. */
HRESULT AVIFileOpenW(PAVIFILE* ppfile, const wchar_t* szFile, uint32_t uMode, void* lpHandler);
HRESULT AVIFileCreateStreamW(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOW* psi);
uint32_t AVIFileRelease(PAVIFILE pfile);
/* Wraps ps so that frames written to the result are compressed by the handler
 * of lpOptions ("DIB " or 'MJPG'); other handlers: AVIERR_NOCOMPRESSOR. */
HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM ps, const AVICOMPRESSOPTIONS* lpOptions,
                                const void* pclsidHandler);
/* Sets the format once, at position 0, before the first frame. */
HRESULT AVIStreamSetFormat(PAVISTREAM pavi, int32_t lPos, const void* lpFormat, int32_t cbFormat);
HRESULT AVIStreamWrite(PAVISTREAM pavi, int32_t lStart, int32_t lSamples, const void* lpBuffer, int32_t cbBuffer,
                       uint32_t dwFlags, int32_t* plSampWritten, int32_t* plBytesWritten);
uint32_t AVIStreamRelease(PAVISTREAM pavi);

/* The compressor choice. The chooser stands in for the system dialog: it
 * fills pc (fccHandler, lQ) and answers nonzero when a compressor was chosen,
 * 0 when the user cancelled. With no chooser installed the choice is
 * uncompressed ("DIB "). */
typedef BOOL (*ICCompressorChooser)(void* context, HWND hwnd, uint32_t uiFlags, const void* pvIn, COMPVARS* pc,
                                    const wchar_t* lpszTitle);
void ICSetCompressorChooser(ICCompressorChooser chooser, void* context);
BOOL ICCompressorChoose(HWND hwnd, uint32_t uiFlags, const void* pvIn, const void* lpData, COMPVARS* pc,
                        const wchar_t* lpszTitle);
void ICCompressorFree(COMPVARS* pc);

/* Size at which a file's RIFF list is closed and an 'AVIX' list begun;
 * 1 GiB unless lowered (tests). Applies to files opened afterwards. */
void AVISetRiffSizeLimit(uint64_t bytes);

#ifdef __cplusplus
}
#endif

#endif /* TX_VFW_H */
