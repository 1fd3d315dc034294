// nearest_neighbour_kernels.h - the scan kernels behind NearestNeighbourSearch.
// Each handles the probe descriptors [firstProbe, endProbe) and may run on any
// thread; none writes outside those results.
#pragma once

#include <cstdint>

#include "TxCpu.hpp"
#include "nearest_neighbour.h"

namespace tarvex::Lumidor::SIFT {

// Probe descriptors a vector register of the dot-product kernel holds.
inline constexpr int kProbeGroup = 16;
// Bytes of one interleaved group: 16 probes x 128 bytes.
inline constexpr int kProbeGroupBytes = kProbeGroup * kScanDescriptorLength;
// Probe descriptors one unit of work covers (4 groups).
inline constexpr int kProbeTile = 64;

struct ScanTask {
    const std::uint8_t* probeRows;
    const std::uint8_t* probeInterleaved;
    const std::int32_t* probeSquares;
    int probeCount;
    const std::uint8_t* references;
    const std::int32_t* referenceTerms;
    int referenceCount;
    std::int32_t limit;
    NearestNeighbour* results;
};

void scanPortable(const ScanTask& task, int firstProbe, int endProbe);

#ifdef TX_CPU_X86
void scanAvx2(const ScanTask& task, int firstProbe, int endProbe);
// firstProbe is a multiple of kProbeGroup.
void scanAvx512Vnni(const ScanTask& task, int firstProbe, int endProbe);
// terms[r] = squared length - 256 x byte sum of reference descriptor r (AVX2).
void referenceTerms(const std::uint8_t* references, int count, std::int32_t* terms);
#endif

}  // namespace tarvex::Lumidor::SIFT
