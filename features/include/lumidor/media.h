// lumidor/media.h - the inputs of the extractors, and the lending of image-library
// images to OpenCV.
//
// A medium borrows its images: it never copies, owns or frees them. The engine
// builds media on its stack around images that it holds.
#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types_c.h>

#include "TxImages.h"
#include "lumidor/interfaces.h"

namespace tarvex::Lumidor {

// Lends an image to OpenCV without copying: fills header over the image's pixels
// (origin top-left, rows aligned to 4 bytes). Samples keep their byte order, so a
// txpfRgb image is seen in R, G, B order; txpfRgbIndexed8 is seen as one channel
// of palette indices.
//   -13 for a sample type or size OpenCV has no depth for, for a palette index
//       other than 8 bits, and for a stride other than the 4-byte-padded row size;
//   -1  when OpenCV refuses the header;
//   getter failures of the image library pass up unchanged.
// The header is valid while the image lives.
int ImageToIplImage(TxImage* hImage, IplImage* header);

// The same lending as a cv::Mat header (same depth and stride rules; OpenCV 4 has
// no 1-bit depth, so 1-bit samples answer -13). The Mat does not own the pixels.
int ImageToMat(TxImage* hImage, cv::Mat* pMat);

// An image as an extractor's input (type id 1, sub id 0).
class ImageMedia : public IMedia {
public:
    explicit ImageMedia(TxImage* hImage) : hImage_(hImage) {}

    static int StaticTypeId() { return 1; }

    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;

    TxImage* GetImage() const { return hImage_; }

    // OpenCV views of the image; failures of the lending pass up unchanged.
    int GetIplImage(IplImage* header) const;
    int GetMat(cv::Mat* pMat) const;

private:
    TxImage* hImage_;
};

// An image with an 8-bit one-channel mask of the same size (type id 2, sub id 0);
// a non-zero mask pixel marks the pixel as part of the object.
class ImageMediaWithMask : public ImageMedia {
public:
    ImageMediaWithMask(TxImage* hImage, TxImage* hMask) : ImageMedia(hImage), hMask_(hMask) {}

    static int StaticTypeId() { return 2; }

    int GetTypeId(int* pTypeId) const override;

    TxImage* GetMask() const { return hMask_; }

    int GetMaskIplImage(IplImage* header) const;
    int GetMaskMat(cv::Mat* pMat) const;

private:
    TxImage* hMask_;
};

}  // namespace tarvex::Lumidor
