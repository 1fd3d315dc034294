// SiftDetector: scale-invariant keypoints of a grey image, each with an
// orientation and a 128-byte descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../common/aligned_array.h"
#include "../common/parallel_section.h"
#include "../common/worker_pool.h"
#include "float_image.h"
#include "recursive_gaussian.h"
#include "sift_settings.h"

namespace tarvex::Lumidor::SIFT {

// One keypoint, in input-image pixels.
struct SiftKeypoint {
    float y = 0;                 // row
    float x = 0;                 // column
    float scale = 0;             // sigma
    float orientation = 0;       // radians, -pi .. pi
    int orientationCode = 0;     // orientation x 256 / pi, truncated (-255 .. 255)
};

// Size of one octave.
struct OctaveSize {
    int rows = 0;
    int columns = 0;
};

// The octaves of an image: halved (integer division) while both sides exceed
// 2 x border + 2 pixels. A side of 12 or less gives none.
std::vector<OctaveSize> octaveSizes(int width, int height);

class SiftDetector {
public:
    SiftDetector();
    SiftDetector(const SiftDetector&) = delete;
    SiftDetector& operator=(const SiftDetector&) = delete;
    ~SiftDetector();

    // Prepares the working storage for images of this size and resets the settings;
    // the same size again does nothing. Storage made for a larger image is kept
    // (until release) up to the size of a 1920 x 1080 frame: a program that
    // learns small pictures between the frames of a camera would otherwise make
    // the frames' storage anew at the frame after each picture. Throws
    // std::bad_alloc.
    void init(int width, int height);
    // Finds the keypoints of image, whose pixels run from 0 to 1 (they are
    // multiplied by 255 in place). Keypoints are numbered in the order they were
    // found; they stay valid until the next detect or release. Throws std::bad_alloc.
    void detect(FloatImage& image);
    // Finds the keypoints of an 8-bit grey image as detect finds them in the
    // image of its bytes divided by 255.
    void detectBytes(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height);
    // Frees all working storage and the keypoints.
    void release();
    // Bytes of working storage held now (for the largest image since the last
    // release), besides the keypoints.
    std::size_t workingBytes() const;

    std::size_t keypointCount() const { return keypoints_.size(); }
    const SiftKeypoint& keypoint(std::size_t index) const { return keypoints_[index]; }
    const std::uint8_t* descriptor(std::size_t index) const { return descriptors_.data() + index * kDescriptorLength; }
    int descriptorLength() const { return kDescriptorLength; }
    int octaveCount() const { return static_cast<int>(octaves_.size()); }

    SiftSettings& settings() { return settings_; }

    // Threads one detect may use (0: one per processor); results do not depend on it.
    void setThreadCount(int threadCount) { pool_.SetThreadCount(threadCount); }
    int threadCount() const { return pool_.ThreadCount(); }

private:
    struct StripKeypoints;
    struct LevelScratch;

    // Finds the keypoints of image (scaled by 255 in place) or, when image is
    // null, of the bytes divided by 255 and scaled by 255.
    void detectScaled(FloatImage* image, const std::uint8_t* bytes, std::ptrdiff_t stride, int columns, int rows);
    void detectOctave(int octave);
    // Adds the parts that find, refine, orient and describe the keypoints of level
    // `level` to section; mergeLevel then keeps them in detection order.
    void addLevelKeypoints(ParallelSection& section, int octave, int level);
    void mergeLevel(int octave);
    ImageView floatView(AlignedArray<float>& buffer, const OctaveSize& size) const;
    // The pool for work on an octave of this size, or null when it is too small
    // to be worth sharing.
    WorkerPool* poolFor(const OctaveSize& size);
    int rowGrain(int columns) const;

    SiftSettings settings_;
    int width_ = -1;
    int height_ = -1;
    std::vector<OctaveSize> octaves_;

    // Grows the level storage to hold pixels floats (or words) each, and the
    // next octaves' bases basePixels, freeing the old storage first. Throws
    // std::bad_alloc.
    void reserveLevels(std::size_t pixels, std::size_t basePixels);
    // Frees the level storage (bases, Gaussian and response levels, gradient maps).
    void releaseLevels();

    // Working storage for the largest octave, reused by the smaller ones and by
    // smaller images. Level j of an octave lives in gaussian_[j % 2], its
    // response in response_[j % 3] and its gradient map in gradients_[j % 2]:
    // the map of a level is still read while the next level's is built. Level 0
    // of the second and later octaves, made from level 4 of the one before
    // while that is still read, lives in base_, which is a quarter of the size.
    // None is cleared: each step writes every pixel of its octave before any is
    // read, and nothing reads past an octave's columns.
    AlignedArray<float> base_;
    AlignedArray<float> gaussian_[2];
    AlignedArray<float> response_[3];
    AlignedArray<std::uint32_t> gradients_[2];
    AlignedArray<std::uint8_t> occupancy_;   // cleared for each octave
    RecursiveGaussian initialFilter_;
    RecursiveGaussian levelFilters_[kScalesPerOctave + 1];

    std::vector<SiftKeypoint> keypoints_;
    std::vector<std::uint8_t> descriptors_;
    std::unique_ptr<LevelScratch> scratch_;
    WorkerPool pool_;
};

}  // namespace tarvex::Lumidor::SIFT
