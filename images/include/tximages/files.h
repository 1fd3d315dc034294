/*
 * tximages/files.h - image files: the format registry, image readers, loading
 * and saving, and the JPEG and PNG codecs.
 *
 * Included through TxImages.h. The registry is a fixed table of four formats,
 * BMP, TIFF, JPEG and PNG, in that order; a format is chosen by the ending of
 * a file name. A reader yields the images of one file one after another (a TIFF
 * file may hold several pages, the other formats one image).
 *
 * Narrow file names (the A forms) go to the system's file functions unchanged;
 * for choosing a format by name they are read as UTF-8. Blocks handed out by
 * the ToMemory functions are freed with TxFree; images handed out are freed
 * with TxImageFree.
 *
 * Every function returns a TxResultCode unless its comment says otherwise.
 */
#ifndef TX_IMAGES_FILES_H
#define TX_IMAGES_FILES_H

#include <stdint.h>
#include <wchar.h>

#include "TxCore.h"
#include "tximages/image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -------------------------------------------------------------- registry */

/* Parses the header of a multi-image file and makes the format's reader state. */
typedef TxResultCode (*TxImageOpenReaderProc)(HTxStream hStream, void** pState);
/* Frees a state made by the format's TxImageOpenReaderProc. */
typedef void (*TxImageCloseReaderProc)(void* state);
/* Reads the next image; *phImage = NULL (and 0) when there is none. */
typedef TxResultCode (*TxImageReadImageProc)(HTxStream hStream, void* state, TxImage** phImage);
/* Writes one image. */
typedef TxResultCode (*TxImageSaveImageProc)(const TxImage* hImage, HTxStream hStream);
/* Writes several images into one file. */
typedef TxResultCode (*TxImageSaveImagesProc)(int32_t count, const TxImage* const* arHImages, HTxStream hStream);

/* One file format: a constant record that is never freed. A null procedure
 * means the format cannot do that. */
typedef struct TxImageFormat {
  const wchar_t* Name;             /* "BMP", "TIFF", "JPEG", "PNG" */
  const wchar_t* DefaultExtension; /* "bmp", "tif", "jpg", "png" */
  const wchar_t* FileFilter;       /* ';'-separated patterns such as "*.tif;*.tiff" */
  TxImageOpenReaderProc OpenReaderProc;
  TxImageCloseReaderProc CloseReaderProc;
  TxImageReadImageProc ReadImageProc;
  TxImageSaveImageProc SaveImageProc;
  TxImageSaveImagesProc SaveImagesProc;
} TxImageFormat;

typedef const TxImageFormat* HTxImageFormat;

/* Flags of TxImageFormatSelectW / A. */
#define TX_IMAGE_FORMAT_SELECT_READ 1
#define TX_IMAGE_FORMAT_SELECT_WRITE 2

TxResultCode TxImageFormatGetCount(int32_t* pValue);
/* -12 for an index outside 0..3. */
TxResultCode TxImageFormatGet(int32_t index, const TxImageFormat** phImageFormat);
TxResultCode TxImageFormatGetBmp(const TxImageFormat** phImageFormat);
TxResultCode TxImageFormatGetTiff(const TxImageFormat** phImageFormat);
TxResultCode TxImageFormatGetJpeg(const TxImageFormat** phImageFormat);
TxResultCode TxImageFormatGetPng(const TxImageFormat** phImageFormat);

/* Null szValue: returns the length in characters. Otherwise copies the text
 * with its terminator and returns 0. */
TxResultCode TxImageFormatGetNameW(const TxImageFormat* hImageFormat, wchar_t* szValue);
TxResultCode TxImageFormatGetDefaultExtensionW(const TxImageFormat* hImageFormat, wchar_t* szValue);
TxResultCode TxImageFormatGetFileFilterW(const TxImageFormat* hImageFormat, wchar_t* szValue);
/* UTF-8: returns the length in bytes with or without a buffer (null measures). */
TxResultCode TxImageFormatGetNameA(const TxImageFormat* hImageFormat, char* szValue);
TxResultCode TxImageFormatGetDefaultExtensionA(const TxImageFormat* hImageFormat, char* szValue);
TxResultCode TxImageFormatGetFileFilterA(const TxImageFormat* hImageFormat, char* szValue);

/* *pValue = 1 when the format can read (write), else 0. */
TxResultCode TxImageFormatCanRead(const TxImageFormat* hImageFormat, int* pValue);
TxResultCode TxImageFormatCanWrite(const TxImageFormat* hImageFormat, int* pValue);

/*
 * The first format, in registry order, whose file filter matches the end of
 * the name (ASCII letters without regard to case) and that can read (flags
 * bit 0) and write (bit 1) as asked. flags must be 1..3 (-10). No match is not
 * an error: the result is 0 and *phImageFormat is NULL.
 */
TxResultCode TxImageFormatSelectW(const wchar_t* szFileName, int flags, const TxImageFormat** phImageFormat);
TxResultCode TxImageFormatSelectA(const char* szFileName, int flags, const TxImageFormat** phImageFormat);

/* --------------------------------------------------------------- readers */

typedef struct TxImageReader TxImageReader;
typedef TxImageReader* HTxImageReader;

/* -6 when the format cannot read. On failure *phImageReader = NULL. */
TxResultCode TxImageFormatOpenReader(const TxImageFormat* hImageFormat, HTxStream hStream, int ownsStream,
                                     TxImageReader** phImageReader);
TxResultCode TxImageFormatOpenReaderFromFileW(const TxImageFormat* hImageFormat, const wchar_t* szFileName,
                                              TxImageReader** phImageReader);
TxResultCode TxImageFormatOpenReaderFromFileA(const TxImageFormat* hImageFormat, const char* szFileName,
                                              TxImageReader** phImageReader);
/* Reads the caller's block in place: it must outlive the reader. */
TxResultCode TxImageFormatOpenReaderFromMemory(const TxImageFormat* hImageFormat, const void* pBuffer,
                                               uint32_t size, TxImageReader** phImageReader);
/* hImageFormat may be NULL: the format is then chosen by the name (-6 when none fits). */
TxResultCode TxImageReaderCreateFromFileW(const wchar_t* szFileName, const TxImageFormat* hImageFormat,
                                          TxImageReader** phImageReader);
TxResultCode TxImageReaderCreateFromFileA(const char* szFileName, const TxImageFormat* hImageFormat,
                                          TxImageReader** phImageReader);

/* The next image of the file, or *phImage = NULL (and 0) when none is left;
 * -7 when the reader is closed. */
TxResultCode TxImageReaderRead(TxImageReader* hImageReader, TxImage** phImage);
TxResultCode TxImageReaderIsOpen(const TxImageReader* hImageReader, int* pValue);
TxResultCode TxImageReaderGetFormat(const TxImageReader* hImageReader, const TxImageFormat** phImageFormat);
/* Closes the stream when the reader owns it. */
TxResultCode TxImageReaderClose(TxImageReader* hImageReader);
/* NULL is accepted; frees an owned stream too. */
void TxImageReaderFree(TxImageReader* hImageReader);

/* ------------------------------------------------- loading and saving one */

/* The first image of a file; -10 for a NULL phImage or a file without image. */
TxResultCode TxImageFormatLoadImage(const TxImageFormat* hImageFormat, HTxStream hStream, TxImage** phImage);
TxResultCode TxImageFormatLoadImageFromFileW(const TxImageFormat* hImageFormat, const wchar_t* szFileName,
                                             TxImage** phImage);
TxResultCode TxImageFormatLoadImageFromFileA(const TxImageFormat* hImageFormat, const char* szFileName,
                                             TxImage** phImage);
TxResultCode TxImageFormatLoadImageFromMemory(const TxImageFormat* hImageFormat, const void* pBuffer,
                                              uint32_t size, TxImage** phImage);

/* -6 when the format cannot write. A file is only created or overwritten once
 * the image has been encoded: a refused save leaves an existing file as it was. */
TxResultCode TxImageFormatSaveImage(const TxImageFormat* hImageFormat, const TxImage* hImage, HTxStream hStream);
TxResultCode TxImageFormatSaveImageToFileW(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                           const wchar_t* szFileName);
TxResultCode TxImageFormatSaveImageToFileA(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                           const char* szFileName);
TxResultCode TxImageFormatSaveImageToMemory(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                            void** ppBuffer, uint32_t* pSize);

/* hImageFormat may be NULL: the format is chosen by the name (-6 when none fits). */
TxResultCode TxImageCreateFromFileW(const wchar_t* szFileName, const TxImageFormat* hImageFormat,
                                    TxImage** phImage);
TxResultCode TxImageCreateFromFileA(const char* szFileName, const TxImageFormat* hImageFormat, TxImage** phImage);
/* The width and height that the header of a file's first picture states, read
 * without decoding the picture (hImageFormat may be NULL, as above): for
 * telling why a picture is refused. The format's code when the header cannot
 * be read. */
TxResultCode TxImageGetSizeFromFileW(const wchar_t* szFileName, const TxImageFormat* hImageFormat, uint32_t* pWidth,
                                     uint32_t* pHeight);
TxResultCode TxImageGetSizeFromFileA(const char* szFileName, const TxImageFormat* hImageFormat, uint32_t* pWidth,
                                     uint32_t* pHeight);
/* The most pixels a picture may have for the decoders to read it: the value of
 * the environment variable TX_MAX_IMAGE_PIXELS when it is a positive whole
 * number, else 268435456 (2^28). Read on every call. */
TxResultCode TxImageGetMaxPixels(uint64_t* pValue);
TxResultCode TxImageSaveToFileW(const TxImage* hImage, const wchar_t* szFileName,
                                const TxImageFormat* hImageFormat);
TxResultCode TxImageSaveToFileA(const TxImage* hImage, const char* szFileName, const TxImageFormat* hImageFormat);

/* ---------------------------------------------------- module information */

/* "Tarvenic Images 2.4", version 2.4.0.0. */
TxResultCode TxImagesGetInfoW(TxModuleInfoW* pInfo);
TxResultCode TxImagesGetInfoA(TxModuleInfoA* pInfo);

/* ------------------------------------------------------------------ JPEG */

/*
 * Reads baseline and progressive JPEG files into txpfGrayscale (grayscale
 * files) or txpfRgb (every other file; CMYK files are refused with -1). Writes
 * gray images as one component and RGB images as three, baseline, with the
 * JFIF density in dots per inch when the image has a resolution. A libjpeg
 * error gives -1; a file cut short after its start decodes with the missing
 * part filled in.
 */

#define TX_JPEG_DEFAULT_QUALITY 75

typedef struct TxJpegSaveOptions {
  int32_t Quality; /* 1 to 100 */
} TxJpegSaveOptions;

typedef struct TxJpegInfo {
  uint32_t Width;
  uint32_t Height;
} TxJpegInfo;

/* pInfo may be NULL. */
TxResultCode TxJpegLoadImageEx(HTxStream hStream, TxJpegInfo* pInfo, TxImage** phImage);
TxResultCode TxJpegLoadImage(HTxStream hStream, TxImage** phImage);
TxResultCode TxJpegLoadImageFromFileExW(const wchar_t* szFileName, TxJpegInfo* pInfo, TxImage** phImage);
TxResultCode TxJpegLoadImageFromFileExA(const char* szFileName, TxJpegInfo* pInfo, TxImage** phImage);
TxResultCode TxJpegLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage);
TxResultCode TxJpegLoadImageFromFileA(const char* szFileName, TxImage** phImage);
TxResultCode TxJpegLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxJpegInfo* pInfo, TxImage** phImage);
TxResultCode TxJpegLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage);

/* *pResult = 1 when the image can be saved with the options: -6 for an image
 * without colour model or larger than 2^31 - 1, -10 for a quality outside 1..100. */
TxResultCode TxJpegCanSave(const TxImage* hImage, const TxJpegSaveOptions* pOptions, int* pResult);
TxResultCode TxJpegSaveImageEx(const TxImage* hImage, const TxJpegSaveOptions* pOptions, HTxStream hStream);
TxResultCode TxJpegSaveImage(const TxImage* hImage, int32_t quality, HTxStream hStream);
TxResultCode TxJpegSaveImageToFileExW(const TxImage* hImage, const TxJpegSaveOptions* pOptions,
                                      const wchar_t* szFileName);
TxResultCode TxJpegSaveImageToFileExA(const TxImage* hImage, const TxJpegSaveOptions* pOptions,
                                      const char* szFileName);
TxResultCode TxJpegSaveImageToFileW(const TxImage* hImage, int32_t quality, const wchar_t* szFileName);
TxResultCode TxJpegSaveImageToFileA(const TxImage* hImage, int32_t quality, const char* szFileName);
TxResultCode TxJpegSaveImageToMemoryEx(const TxImage* hImage, const TxJpegSaveOptions* pOptions, void** ppBuffer,
                                       uint32_t* pSize);
TxResultCode TxJpegSaveImageToMemory(const TxImage* hImage, int32_t quality, void** ppBuffer, uint32_t* pSize);

/* ------------------------------------------------------------------- PNG */

/*
 * Reads every PNG colour type and depth into the matching pixel format (gray
 * 1..16 bits, gray + alpha, RGB, RGB + alpha, palette 1..8 bits with the file's
 * palette), without applying transparency or gamma chunks. Writes any image
 * PNG can represent, converting the others first (premultiplied alpha to
 * straight, planar to interleaved, deeper than 8 bits to 16). A libpng error,
 * a stream that fails or ends early included, gives -1.
 */

#define TX_PNG_DEFAULT_COMPRESSION_LEVEL 6

typedef struct TxPngSaveOptions {
  int32_t Interlace;        /* not 0: Adam7 */
  int32_t CompressionLevel; /* zlib level, 0 to 9 */
} TxPngSaveOptions;

typedef struct TxPngInfo {
  uint32_t Width;
  uint32_t Height;
} TxPngInfo;

/* pInfo may be NULL. */
TxResultCode TxPngLoadImageEx(HTxStream hStream, TxPngInfo* pInfo, TxImage** phImage);
TxResultCode TxPngLoadImage(HTxStream hStream, TxImage** phImage);
TxResultCode TxPngLoadImageFromFileExW(const wchar_t* szFileName, TxPngInfo* pInfo, TxImage** phImage);
TxResultCode TxPngLoadImageFromFileExA(const char* szFileName, TxPngInfo* pInfo, TxImage** phImage);
TxResultCode TxPngLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage);
TxResultCode TxPngLoadImageFromFileA(const char* szFileName, TxImage** phImage);
TxResultCode TxPngLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxPngInfo* pInfo, TxImage** phImage);
TxResultCode TxPngLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage);

/* *pResult = 1 when the image can be saved: -6 for an image without colour
 * model or larger than 2^31 - 1. */
TxResultCode TxPngCanSave(const TxImage* hImage, int* pResult, const TxPngSaveOptions* pOptions);
TxResultCode TxPngSaveImageEx(const TxImage* hImage, const TxPngSaveOptions* pOptions, HTxStream hStream);
TxResultCode TxPngSaveImage(const TxImage* hImage, int32_t compressionLevel, HTxStream hStream);
TxResultCode TxPngSaveImageToFileExW(const TxImage* hImage, const TxPngSaveOptions* pOptions,
                                     const wchar_t* szFileName);
TxResultCode TxPngSaveImageToFileExA(const TxImage* hImage, const TxPngSaveOptions* pOptions,
                                     const char* szFileName);
TxResultCode TxPngSaveImageToFileW(const TxImage* hImage, int32_t compressionLevel, const wchar_t* szFileName);
TxResultCode TxPngSaveImageToFileA(const TxImage* hImage, int32_t compressionLevel, const char* szFileName);
TxResultCode TxPngSaveImageToMemoryEx(const TxImage* hImage, const TxPngSaveOptions* pOptions, void** ppBuffer,
                                      uint32_t* pSize);
TxResultCode TxPngSaveImageToMemory(const TxImage* hImage, int32_t compressionLevel, void** ppBuffer,
                                    uint32_t* pSize);

/* ------------------------------------------ procedures behind the registry */

/*
 * The codec procedures that the registry's descriptors point to. JPEG and PNG
 * are defined with their codecs here; the BMP and TIFF procedures are defined
 * by the BMP codec and the TIFF reader. The single-image formats ignore state.
 */
TxResultCode TxBmpReadImageProc(HTxStream hStream, void* state, TxImage** phImage);
TxResultCode TxBmpSaveImageProc(const TxImage* hImage, HTxStream hStream);
TxResultCode TxTiffOpenReaderProc(HTxStream hStream, void** pState);
void TxTiffCloseReaderProc(void* state);
TxResultCode TxTiffReadImageProc(HTxStream hStream, void* state, TxImage** phImage);
TxResultCode TxJpegReadImageProc(HTxStream hStream, void* state, TxImage** phImage);
TxResultCode TxJpegSaveImageProc(const TxImage* hImage, HTxStream hStream);
TxResultCode TxPngReadImageProc(HTxStream hStream, void* state, TxImage** phImage);
TxResultCode TxPngSaveImageProc(const TxImage* hImage, HTxStream hStream);

#ifdef __cplusplus
}
#endif

#endif /* TX_IMAGES_FILES_H */
