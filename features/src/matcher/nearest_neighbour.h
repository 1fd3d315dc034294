// nearest_neighbour.h - exact nearest reference descriptor for every probe descriptor.
//
// The distance of two 128-byte descriptors is the sum of squared byte
// differences; for each probe descriptor the scan visits every reference
// descriptor and keeps the first one with the smallest distance, and the
// distance of the runner-up, which tells how distinctive the nearest one is. Nothing is
// approximated: every kernel gives the same distances and indices, whatever
// the instruction set or the number of threads.
#pragma once

#include <cstdint>
#include <vector>

#include "../common/aligned_array.h"
#include "lumidor/sift_matcher.h"

namespace tarvex::Lumidor::SIFT {

// Bytes of every descriptor the scan compares.
inline constexpr int kScanDescriptorLength = 128;

enum class ScanKernel {
    Automatic,   // the fastest kernel this processor runs
    Portable,    // plain C++, 16-byte blocks with early exit
    Avx2,        // 16-bit differences with early exit after half the descriptor
    Avx512Vnni,  // 8-bit dot products, 64 probe descriptors against 4 references at a time
};

// NearestNeighbour (lumidor/sift_matcher.h): the smallest distance or the
// limit when none lies below it, its reference descriptor or -1, and the
// second smallest distance (of another reference), at most the limit.

class NearestNeighbourSearch {
public:
    // Lays the probe descriptors (count x 128 bytes) out once for all later scans.
    void setProbe(const std::uint8_t* descriptors, int count);

    int probeCount() const { return probeCount_; }

    // Writes one result per probe descriptor: the first reference descriptor
    // (references: referenceCount x 128 bytes, read in place) whose distance is
    // the smallest and below limit. Large scans run on OpenCV's worker threads,
    // each owning a fixed range of probe descriptors.
    void scan(const std::uint8_t* references, int referenceCount, std::int32_t limit,
              NearestNeighbour* results, ScanKernel kernel = ScanKernel::Automatic);

    static bool isAvailable(ScanKernel kernel);

private:
    int probeCount_ = 0;
    AlignedArray<std::uint8_t> rows_;         // the probe descriptors as given
    AlignedArray<std::uint8_t> interleaved_;  // groups of 16 probes, 4 bytes of each in turn, as signed bytes
    std::vector<std::int32_t> probeSquares_;     // squared length of each probe descriptor
    std::vector<std::int32_t> referenceTerms_;   // per reference: squared length - 256 x byte sum
};

}  // namespace tarvex::Lumidor::SIFT
