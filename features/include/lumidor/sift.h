// lumidor/sift.h - SIFT keypoints: the extractor and the template.
//
// FtrExtracorSIFT finds scale-invariant keypoints in an image (or in the masked
// part of it) and writes them into a FtrTemplateSIFT: position, orientation,
// scale and a 128-byte descriptor per keypoint.
//
// The template keeps everything in one contiguous record that is at the same time
// its byte form (little-endian, no padding; N keypoints, descriptor length D):
//
//   offset        width  field
//   0             4      type id, int32: 2
//   4             4      size, uint32: 20 + 16 N + N D (the whole blob)
//   8             4      sub id, int32: 1
//   12            4      keypoint count N, int32
//   16            4      descriptor length D, int32 (128)
//   20            4 N    x of each keypoint, float32, image columns
//   20 + 4 N      4 N    y, float32, image rows
//   20 + 8 N      4 N    orientation, float32, radians in [-pi, pi]
//   20 + 12 N     4 N    scale, float32, sigma in image pixels
//   20 + 16 N     N D    descriptors, D bytes per keypoint, in keypoint order
//
// Model databases hold these blobs, so the layout never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lumidor/interfaces.h"

namespace tarvex::Lumidor::SIFT {

class SiftDetector;

class FtrTemplateSIFT : public IFtrTemplate {
public:
    static constexpr int kTypeId = 2;
    static constexpr int kSubTypeId = 1;
    static constexpr int kHeaderSize = 20;
    // Templates with this many keypoints or fewer are not worth matching.
    static constexpr int kMinUsableKeypoints = 10;

    FtrTemplateSIFT() = default;
    FtrTemplateSIFT(const FtrTemplateSIFT&) = delete;
    FtrTemplateSIFT& operator=(const FtrTemplateSIFT&) = delete;
    ~FtrTemplateSIFT() override;

    // [1], [2]: 2 and 1; -11 for a null pointer.
    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;
    // [3] Reads a blob. -11 for null pointers, -10 "bufferSize is invalid" for a
    // buffer shorter than the header, -13 for a header or values that do not form
    // a template (N < 0, D other than 128, a size word other than 20 + N (16 + D),
    // non-finite values, scales not above 0), -15 when the buffer is shorter than
    // the size word, -4 when memory runs out. Every failure leaves the template
    // empty. *pSize = bytes consumed.
    int Load(const void* pBuffer, int bufferSize, int* pSize) override;
    // [4] Writes the blob. -11 for null pointers, -10 "bufferSize is invalid" when
    // the buffer is too small, -13 for an empty template. *pSize = bytes written.
    int Save(void* pBuffer, int bufferSize, int* pSize) const override;
    // [5] The record's address (null for an empty template).
    int GetData(void** ppData) override;
    // [6] 20 + N (16 + D); 0 for an empty template. -11 for a null pointer.
    int GetSize(int* pSize) const override;
    // [7] 1 when N > 10. -11 for a null pointer.
    int IsUsable(int* pUsable) const override;
    // [8] N (0 for an empty template).
    virtual int GetKeypointCount(int* pCount) const;
    // [9] The four values of keypoint index; -12 when index is outside [0, N).
    virtual int GetKeypoint(int index, float* pX, float* pY, float* pOrientation, float* pScale) const;

    // Makes room for count keypoints with descriptors of descriptorLength bytes and
    // writes the header. The block only grows; a reused block keeps its old
    // contents until they are overwritten, a new one loses them. -12 for a negative
    // count or length, -4 when memory runs out (or the record would not fit the
    // 32-bit size word); the template is then empty.
    int Allocate(int count, int descriptorLength);
    // Makes this template a copy of source; -11 "bin is NULL" for an empty source.
    int CopyFrom(const FtrTemplateSIFT& source);
    // Forgets the keypoints and frees the block.
    void Clear();

    // Direct access for the matcher and the engine (valid while the template is
    // unchanged; null arrays while it is empty).
    bool IsEmpty() const { return header_ == nullptr; }
    int KeypointCount() const { return header_ ? header_[3] : 0; }
    int DescriptorLength() const { return header_ ? header_[4] : 0; }
    float* X() { return x_; }
    float* Y() { return y_; }
    float* Orientations() { return orientation_; }
    float* Scales() { return scale_; }
    std::uint8_t* Descriptors() { return descriptors_; }
    const float* X() const { return x_; }
    const float* Y() const { return y_; }
    const float* Orientations() const { return orientation_; }
    const float* Scales() const { return scale_; }
    const std::uint8_t* Descriptors() const { return descriptors_; }
    const std::uint8_t* Descriptor(int index) const
    {
        return descriptors_ + static_cast<std::ptrdiff_t>(index) * DescriptorLength();
    }
    // Bytes of the record (the blob), 0 while empty.
    std::uint32_t RecordSize() const { return header_ ? static_cast<std::uint32_t>(header_[1]) : 0; }

private:
    void pointArraysInto(std::uint8_t* record, int count, int descriptorLength);

    float* x_ = nullptr;
    float* y_ = nullptr;
    float* orientation_ = nullptr;
    float* scale_ = nullptr;
    std::uint8_t* descriptors_ = nullptr;
    std::uint8_t* record_ = nullptr;    // inside block_, 20 bytes before a 16-byte boundary
    std::uint8_t* block_ = nullptr;
    std::size_t capacity_ = 0;          // record bytes the block can hold
    std::int32_t* header_ = nullptr;    // == record_ while the template holds a record
};

class FtrExtracorSIFT : public IExtractor {
public:
    static constexpr int kTypeId = 3;
    static constexpr int kSubTypeId = 0;
    // Keypoints of the largest template the engine plans for; extraction itself
    // does not limit the count.
    static constexpr int kPlannedMaxKeypoints = 3000;

    FtrExtracorSIFT();
    FtrExtracorSIFT(const FtrExtracorSIFT&) = delete;
    FtrExtracorSIFT& operator=(const FtrExtracorSIFT&) = delete;
    ~FtrExtracorSIFT() override;

    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;
    // pMedia: an ImageMedia or ImageMediaWithMask over an 8-bit image of 1, 3 or 4
    // channels (colour is turned to gray by the fixed weights 0.114, 0.587, 0.299
    // of its first, second and third byte); the mask must be 8-bit one-channel of
    // the image's size. pTemplate: a FtrTemplateSIFT.
    int Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int* pExtracted) override;
    // 3000 (D + 16) + 20 = 432,020.
    int GetMaxTemplateSize(int* pSize) const override;

    // Descriptor length D of the detector (128).
    int GetDescriptorLength() const;

    // Threads one extraction may use (0: one per processor, the default), never
    // more than TX_NUM_THREADS allows when it is set (GetThreadCount answers the
    // count in force). Results do not depend on it.
    void SetThreadCount(int threadCount);
    int GetThreadCount() const;

    // Settings kept for the owner; extraction does not read them.
    int windowSize = 8;
    int normalizePerPixel = 1;
    int peakThreshold = 10;

private:
    std::unique_ptr<SiftDetector> detector_;
};

}  // namespace tarvex::Lumidor::SIFT
