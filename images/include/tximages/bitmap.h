/*
 * tximages/bitmap.h - BMP files, TIFF files and Windows bitmaps.
 *
 * The BMP codec reads the Windows and OS/2 bitmap variants (uncompressed,
 * bit fields, RLE8, RLE4, OS/2 RLE24) and writes 1- to 32-bit files. The TIFF
 * reader reads every page of a TIFF 6.0 file (uncompressed, LZW, PackBits;
 * strips or tiles; chunky or planar). The bitmap functions exchange images
 * with device-independent bitmaps and raw bit-field rows.
 *
 * Alpha in BMP files and in bitmaps made here is stored as 255 - alpha (a
 * transparency): files written by earlier versions rely on it, so the reader
 * turns stored values back the same way.
 *
 * Every function returns a TxResultCode unless its comment says otherwise.
 * Blocks handed out are freed with TxFree.
 */
#ifndef TX_IMAGES_BITMAP_H
#define TX_IMAGES_BITMAP_H

#include <stdint.h>
#include <wchar.h>

#include "TxCore.h"
#include "tximages/files.h"
#include "tximages/image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------- BMP */

/* How a BMP file's header was recognised. */
typedef enum TxBmpHeaderKind {
  txbhkOldBitmap = 0, /* headerless Windows 1.x bitmap: starts with two zero bytes */
  txbhkCore = 1,      /* 12-byte core header */
  txbhkOs2 = 2,       /* OS/2 2.x header of 16 to 123 bytes */
  txbhkInfo = 3,      /* 40- or 56-byte information header */
  txbhkV4 = 4,        /* 108 bytes */
  txbhkV5 = 5         /* 124 bytes or more */
} TxBmpHeaderKind;

typedef enum TxBmpColorSpaceKind {
  txbcskCalibrated = 0,
  txbcskSrgb = 1,
  txbcskWindows = 2,
  txbcskLinkedProfile = 100,
  txbcskEmbeddedProfile = 101
} TxBmpColorSpaceKind;

/* The header values of a loaded BMP file. Height counts rows; BottomUp says
 * in which order they were stored. */
typedef struct TxBmpInfo {
  int32_t HeaderKind; /* TxBmpHeaderKind */
  uint32_t FileSize;
  uint16_t Reserved1; /* OS/2: hot spot x */
  uint16_t Reserved2; /* OS/2: hot spot y */
  uint32_t DataOffset;
  uint32_t HeaderSize;
  int32_t BottomUp;

  int32_t Width;
  int32_t Height;
  uint32_t RowBytes;
  uint32_t ImageSize;
  int32_t BitsPerPixel;
  uint32_t Compression;
  int32_t XPelsPerMeter;
  int32_t YPelsPerMeter;
  uint32_t ColorsUsed;
  uint32_t ColorsImportant;

  uint32_t Units;
  uint32_t HalftoningAlgorithm;
  uint32_t HalftoningSize1;
  uint32_t HalftoningSize2;

  uint32_t RedMask;
  uint32_t GreenMask;
  uint32_t BlueMask;
  uint32_t AlphaMask;

  int32_t ColorSpaceKind; /* TxBmpColorSpaceKind */
  int32_t Endpoints[9];   /* red, green and blue x, y, z as 2.30 fixed point */
  uint32_t GammaRed;
  uint32_t GammaGreen;
  uint32_t GammaBlue;

  uint32_t Intent;
  uint32_t ProfileData;
  uint32_t ProfileSize;
} TxBmpInfo;

/* Save types: 1-3 paletted 1/4/8 bits; 4-6 the same with alpha in the palette
 * (TxImageToDibData only); 7 16-bit 5-5-5; 8 16-bit 5-5-5 bit fields; 9 16-bit
 * 5-6-5 bit fields; 10 16-bit 5-5-5 with a 1-bit alpha; 11 24 bits; 12 32-bit
 * 8-8-8; 13 32-bit 8-8-8 bit fields; 14 32-bit with 8-bit alpha; 15 as 14 with
 * premultiplied alpha (TxImageToDibData only). */
typedef struct TxBmpSaveOptions {
  int32_t Type;
  int32_t BottomUp; /* 1: bottom-up rows, positive height; 0: top-down, negative height */
} TxBmpSaveOptions;

#define TX_BMP_SAVE_TYPE_MIN 1
#define TX_BMP_SAVE_TYPE_MAX 15

TxResultCode TxBmpLoadImage(HTxStream hStream, TxImage** phImage);
TxResultCode TxBmpLoadImageEx(HTxStream hStream, TxBmpInfo* pInfo, TxImage** phImage);
TxResultCode TxBmpLoadImageFromFileA(const char* szFileName, TxImage** phImage);
TxResultCode TxBmpLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage);
TxResultCode TxBmpLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage);
TxResultCode TxBmpLoadImageFromFileExA(const char* szFileName, TxBmpInfo* pInfo, TxImage** phImage);
TxResultCode TxBmpLoadImageFromFileExW(const wchar_t* szFileName, TxBmpInfo* pInfo, TxImage** phImage);
TxResultCode TxBmpLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxBmpInfo* pInfo, TxImage** phImage);

TxResultCode TxBmpGetDefaultSaveOptions(const TxImage* hImage, TxBmpSaveOptions* pOptions);
/* The type that keeps an alpha palette (4-6) or premultiplied alpha (15). */
TxResultCode TxBmpGetBestSaveType(const TxImage* hImage, int32_t* pType);
/* *pResult = 1 when the image can be written with the options into a file. */
TxResultCode TxBmpCanSave(const TxImage* hImage, const TxBmpSaveOptions* pOptions, int32_t* pResult);

TxResultCode TxBmpSaveImage(const TxImage* hImage, HTxStream hStream);
TxResultCode TxBmpSaveImageEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions, HTxStream hStream);
TxResultCode TxBmpSaveImageToFileA(const TxImage* hImage, const char* szFileName);
TxResultCode TxBmpSaveImageToFileW(const TxImage* hImage, const wchar_t* szFileName);
TxResultCode TxBmpSaveImageToFileExA(const TxImage* hImage, const TxBmpSaveOptions* pOptions,
                                     const char* szFileName);
TxResultCode TxBmpSaveImageToFileExW(const TxImage* hImage, const TxBmpSaveOptions* pOptions,
                                     const wchar_t* szFileName);
/* The file goes to *ppBuffer (freed with TxFree) and its length to *pSize. */
TxResultCode TxBmpSaveImageToMemory(const TxImage* hImage, void** ppBuffer, uint32_t* pSize);
TxResultCode TxBmpSaveImageToMemoryEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions, void** ppBuffer,
                                      uint32_t* pSize);

/* ------------------------------------------------------------------ TIFF */

/* Load flags. */
#define TX_TIFF_LOAD_UNKNOWN_PHOTOMETRIC 0x1 /* Photometric above 3: channels as they are, colour model 0 */
#define TX_TIFF_LOAD_KEEP_OTHER_TAGS 0x10000 /* fill TxTiffInfo.OtherTags */

/* The storage of a directory's pixels. */
#define TX_TIFF_STORAGE_STRIPS 1
#define TX_TIFF_STORAGE_TILES 2

/* One channel: BitsPerSample, SampleFormat and, for an extra sample, its
 * ExtraSamples value (-1 for a colour channel). */
typedef struct TxTiffChannel {
  uint32_t Bits;
  uint32_t SampleFormat;
  int32_t ExtraKind;
} TxTiffChannel;

typedef struct TxTiffRational {
  uint32_t Numerator;
  uint32_t Denominator;
} TxTiffRational;

/* A tag's values in the machine's byte order; ASCII data ends with a zero. */
typedef struct TxTiffTagValue {
  int32_t Type; /* the TIFF field type, 0 when the tag is absent */
  uint32_t Count;
  void* Data;
} TxTiffTagValue;

typedef struct TxTiffChunk {
  uint32_t Offset;
  uint32_t ByteCount;
} TxTiffChunk;

typedef struct TxTiffOtherTag {
  uint32_t Tag;
  TxTiffTagValue Value;
} TxTiffOtherTag;

/* The metadata of one directory. Its strings and arrays belong to it and are
 * freed with TxTiffInfoFree. Strings may hold several zero-separated parts;
 * their Count members say how many. */
typedef struct TxTiffInfo {
  int32_t SubfileKind;
  uint32_t Width;
  uint32_t Height;
  uint32_t SamplesPerPixel;
  uint32_t ExtraSampleCount;
  TxTiffChannel* Channels;
  uint32_t Compression;
  uint32_t Photometric;
  uint32_t Threshholding;
  uint32_t CellWidth;
  uint32_t CellLength;
  uint32_t FillOrder;
  char* DocumentName;
  uint32_t DocumentNameCount;
  char* ImageDescription;
  uint32_t ImageDescriptionCount;
  char* Make;
  uint32_t MakeCount;
  char* Model;
  uint32_t ModelCount;
  int32_t StorageKind;
  uint32_t ChunkCount;
  TxTiffChunk* Chunks;
  uint32_t Orientation;
  uint32_t RowsPerStrip;
  TxTiffRational XResolution;
  TxTiffRational YResolution;
  uint32_t PlanarConfiguration;
  char* PageName;
  uint32_t PageNameCount;
  TxTiffRational XPosition;
  TxTiffRational YPosition;
  uint32_t ResolutionUnit;
  uint32_t PageNumber[2];
  char* Software;
  uint32_t SoftwareCount;
  char* DateTime;
  char* Artist;
  uint32_t ArtistCount;
  char* HostComputer;
  uint32_t HostComputerCount;
  uint32_t Predictor;
  TxTiffTagValue ColorMap;
  uint32_t TileWidth;
  uint32_t TileLength;
  uint32_t TilesAcross;
  uint32_t TilesDown;
  TxTiffTagValue SMinSampleValue;
  TxTiffTagValue SMaxSampleValue;
  char* RightsNotice;
  uint32_t RightsNoticeCount;
  uint32_t OtherTagCount;
  TxTiffOtherTag* OtherTags;
} TxTiffInfo;

/* Frees what the record owns and clears it; null is accepted. */
void TxTiffInfoFree(TxTiffInfo* pInfo);

TxResultCode TxTiffLoadImage(HTxStream hStream, TxImage** phImage);
TxResultCode TxTiffLoadImageEx(HTxStream hStream, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage);
TxResultCode TxTiffLoadImageFromFileA(const char* szFileName, TxImage** phImage);
TxResultCode TxTiffLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage);
TxResultCode TxTiffLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage);
TxResultCode TxTiffLoadImageFromFileExA(const char* szFileName, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage);
TxResultCode TxTiffLoadImageFromFileExW(const wchar_t* szFileName, int32_t flags, TxTiffInfo* pInfo,
                                        TxImage** phImage);
TxResultCode TxTiffLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, int32_t flags, TxTiffInfo* pInfo,
                                         TxImage** phImage);
/* The next page of a TIFF image reader; a null image once none is left. */
TxResultCode TxTiffReaderReadEx(TxImageReader* hImageReader, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage);

/* ------------------------------------------------------- Windows bitmaps */

#ifndef TX_HBITMAP_DECLARED
#define TX_HBITMAP_DECLARED
typedef struct TxGdiBitmapHandle* HBITMAP;
#endif

/* A new DIB section holding the image, written with the image's default BMP
 * save options; the caller deletes it with DeleteObject. */
TxResultCode TxImageToHBitmap(const TxImage* hImage, HBITMAP* phBitmap);
TxResultCode TxImageToHBitmapEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions, HBITMAP* phBitmap);
/* A new image from a DIB section. Device bitmaps hold no addressable pixels
 * and are refused with TX_ERROR_NOT_SUPPORTED. */
TxResultCode TxImageCreateFromHBitmap(HBITMAP hBitmap, TxImage** phImage);

/* A new image from 16- or 32-bit rows cut into channels by the masks; alpha is
 * taken as stored. stride is the distance between rows in bytes (at least the
 * row's length); the caller's block holds height rows of it. paletteAlpha is
 * kept for symmetry with TxImageToDibData and has no effect on bit-field rows. */
TxResultCode TxImageCreateFromBitFieldData(int32_t bitCount, int32_t premultiplied, int32_t paletteAlpha,
                                           uint32_t alphaMask, uint32_t redMask, uint32_t greenMask,
                                           uint32_t blueMask, int32_t bottomUp, uint32_t width, uint32_t height,
                                           uint32_t stride, const void* pPixels, float horzResolution,
                                           float vertResolution, TxImage** phImage);

/* Writes the image's rows into the caller's buffer (height rows of stride
 * bytes) in the layout of a BMP save type, 4-6 and 15 included, alpha as is.
 * The palette goes out as blue, green, red, alpha quads in a block freed with
 * TxFree (null and 0 entries for types without palette). */
TxResultCode TxImageToDibData(const TxImage* hImage, int32_t type, int32_t bottomUp, uint32_t stride, void* pPixels,
                              void** ppPalette, int32_t* pPaletteLength, int32_t* pPaletteHasAlpha);

#ifdef __cplusplus
}
#endif

#endif /* TX_IMAGES_BITMAP_H */
