/*
 * TxVideo.h - the Tarvex video module: AVI recording and frame-by-frame
 * reading of video files.
 *
 * Recording: optionally let the user choose a compressor
 * (TxAviCompressionChoose), create a writer for a file, add txpfRgb images of
 * one size one by one, free the writer. Every frame is a key frame; the
 * stream's rate is 65535 / trunc(65535 / frame rate).
 */
#ifndef TX_VIDEO_H
#define TX_VIDEO_H

#include <stdint.h>
#include <wchar.h>

#include "TxCore.h"
#include "TxImages.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TxAviCompression TxAviCompression;
typedef struct TxAviWriter TxAviWriter;
typedef struct TxVideoReader TxVideoReader;

/* Returned by the two free functions for a null handle. */
#define TX_AVIERR_BADHANDLE ((int32_t)0x8004406Cu)

TxResultCode TxVideoGetInfoW(TxModuleInfoW* pInfo);

/* Shows the compressor choice for the parent window. Cancelled: *phCompression
 * = NULL and 0. A compressor whose handler code is "xvid" is refused (-1). */
TxResultCode TxAviCompressionChoose(void* hWndParent, TxAviCompression** phCompression);
/* 0, or TX_AVIERR_BADHANDLE for a null handle. */
int32_t TxAviCompressionFree(TxAviCompression* hCompression);

/* Creates the file for a stream of the given rate (1 to 65535 frames per
 * second). width and height are the frame size recorded when the writer is
 * freed without a frame. hCompression (may be NULL: uncompressed) must
 * outlive the writer. */
TxResultCode TxAviWriterCreate(const wchar_t* fileName, int32_t width, int32_t height, double frameRate,
                               TxAviCompression* hCompression, TxAviWriter** phAviWriter);
/* Adds one txpfRgb image; its size must be that of the first frame (-10). */
TxResultCode TxAviWriterAddFrame(TxAviWriter* hAviWriter, const TxImage* hImage);
/* Finishes the file. 0, or TX_AVIERR_BADHANDLE for a null handle. */
int32_t TxAviWriterFree(TxAviWriter* hAviWriter);

/* Frame i of a file is the i-th picture of its first video stream in the
 * order it is shown, which for a file of constant rate is the picture shown
 * at time i / rate; in a file whose rate varies, or whose clips were joined,
 * frames keep the pictures' order, not their times (an image's time stamp is
 * still i / rate). Where the file's time stamps cannot order its pictures
 * (they restart where clips were joined end to end, or go back), frames
 * follow the order in which the decoder gives them: frame i is the i-th
 * picture ffmpeg decodes. In an AVI every chunk is a frame: a chunk that
 * codes no picture repeats the frame before it, and empty chunks before the
 * first picture are black. XviD and DivX 5 pack a B picture with the P
 * picture after it into one chunk and write one empty chunk per B picture
 * at the start: frame i of such an AVI with d empty chunks at its start is
 * ffmpeg's picture max(0, i - d) (frames 1 to d repeat frame 0). Where the
 * picture size changes inside a stream, the later pictures are scaled to
 * the size of the first (bicubic, as ffmpeg's raw output scales them), and
 * a picture the decoder drops at the change is no frame.
 *
 * The count is the number of such frames the file holds, whatever its
 * header claims (a copy cut short counts what is left). A counted frame
 * whose picture does not decode (the cut-off end of a copy, a damaged
 * packet) fails with -1 however it is reached; every other frame gives the
 * same bytes read in order, backwards or at random. A seek starts decoding
 * only at a picture known to need no other (a key frame the container's
 * index or FFmpeg's parser vouches for, or one the decoder confirmed by
 * decoding it alone), so reaching a frame may cost decoding from an earlier
 * key frame, never a wrong picture.
 *
 * Opens a video file for reading frames by index. One reader at a time.
 * -1 for a file that cannot be played, and for frames wider than 21,844 or
 * higher than 65,535 pixels (more than a captured frame's record describes). */
TxResultCode TxVideoReaderCreate(const wchar_t* fileName, TxVideoReader** phVideoReader);
TxResultCode TxVideoReaderGetFrameCount(const TxVideoReader* hVideoReader, int32_t* pValue);
/* Frame index (0 to count - 1) as a new txpfRgb image, rows top-down; -1 for
 * a frame that does not decode. */
TxResultCode TxVideoReaderGetFrame(TxVideoReader* hVideoReader, int32_t index, TxImage** phImage);
void TxVideoReaderFree(TxVideoReader* hVideoReader);

/* The largest frame size that the video streams of a file state in its
 * header, read without decoding anything: for telling why TxVideoReaderCreate
 * refused a file. -1 when the file cannot be opened or states no size. */
TxResultCode TxVideoGetFrameSizeFromFile(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight);
/* Whether TxVideoReaderCreate refuses a file for a frame above
 * TxVideoGetMaxFramePixels, told without decoding a picture above it: the
 * largest frame its header states, else its first picture as that picture's
 * own header gives it (a PNG's IHDR, a JPEG's start of frame), else as a
 * decoder bounded by the limit reads it. 0 with that frame's size, or with
 * 0 x 0 when the decoder refused the picture for a size above the limit
 * without telling it; -1 when the file cannot be opened or no frame is
 * found above the limit. */
TxResultCode TxVideoGetOversizedFrame(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight);
/* The most pixels a frame may have for TxVideoReaderCreate to open its file:
 * the value of the environment variable TX_MAX_VIDEO_PIXELS when it is a
 * positive whole number, else 67108864 (2^26). Read on every call. */
TxResultCode TxVideoGetMaxFramePixels(int64_t* pValue);

#ifdef __cplusplus
}
#endif

#endif /* TX_VIDEO_H */
