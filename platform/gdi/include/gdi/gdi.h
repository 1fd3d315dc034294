/*
 * gdi.h - a small stand-in for the Windows GDI calls that exchange pixels with
 * device-independent bitmaps.
 *
 * The records keep the fixed widths that bitmap files and Windows programs use
 * (LONG is 32 bits here too), so a header built for a file is also a header
 * for a DIB section. Handles are tokens looked up in a table, never addresses:
 * a handle that this layer did not hand out, or that was deleted, is refused
 * and never dereferenced. All functions may be called from any thread.
 */
#ifndef TX_GDI_H
#define TX_GDI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t LONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef uint32_t UINT;

typedef void* HANDLE;
typedef void* HGDIOBJ;
/* The image library's interface names bitmaps with the same declaration. */
#ifndef TX_HBITMAP_DECLARED
#define TX_HBITMAP_DECLARED
typedef struct TxGdiBitmapHandle* HBITMAP;
#endif
typedef struct TxGdiDeviceContextHandle* HDC;

#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight; /* negative: rows stored top-down */
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

/* A header followed by its masks or colour table; the first member of the
 * array stands for as many as the header asks for. */
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
} BITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih; /* always the 40-byte form, whatever header made it */
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

/* A section over memory of this layer: hdc, hSection and offset must be null
 * or 0, usage DIB_RGB_COLORS. The header may be 40 bytes or longer (V4, V5);
 * bit fields follow a 40-byte header as three DWORDs and are taken from the
 * header itself when it is longer. Uncompressed and bit-field layouts only.
 * The bits start zeroed. Null on failure. */
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset);

/* A device bitmap: its pixels live with the device and are not addressable. */
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* pBits);

/* Writes the description of a bitmap: a DIBSECTION for a DIB section when
 * count allows it, else a BITMAP. Returns the bytes written, the size needed
 * when pv is null, 0 for an unknown handle or a count too small. */
int GetObjectW(HGDIOBJ h, int count, void* pv);

HDC CreateCompatibleDC(HDC hdc);
/* Returns the object selected before, or null for an unknown handle. */
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteDC(HDC hdc);
/* Fails for unknown handles and for a bitmap still selected into a context. */
BOOL DeleteObject(HGDIOBJ h);
BOOL GdiFlush(void);

/* Colour table of the DIB section selected into hdc: the number of entries
 * copied, 0 when there is none. */
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);

#ifdef __cplusplus
}
#endif

#endif /* TX_GDI_H */
