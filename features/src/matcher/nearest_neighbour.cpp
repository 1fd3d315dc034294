// nearest_neighbour.cpp - exact nearest-neighbour scan over byte descriptors.
//
// Method: full scan of the reference descriptors for every probe descriptor,
// distance = sum of squared byte differences, the first of equal distances
// wins. The portable kernel sums 16-byte blocks and stops a reference as soon
// as its partial sum reaches the second best distance so far (or the caller's limit):
// partial sums only grow and a later equal distance never wins, so stopping
// cannot change the result. Work is cut into tiles of 64 probe descriptors;
// each thread owns whole tiles, so the merge is the tiles' own results.
#include "nearest_neighbour.h"

#include <algorithm>
#include <cstring>

#include <opencv2/core/utility.hpp>

#include "nearest_neighbour_kernels.h"

namespace tarvex::Lumidor::SIFT {

namespace {

// Scans smaller than this many descriptor pairs stay on the calling thread:
// handing them to the pool costs more than it saves.
constexpr std::int64_t kParallelPairs = 1 << 16;

// Flipping the top bit of a byte p makes the signed byte p - 128.
constexpr std::uint8_t kSignFlip = 0x80;

constexpr int kBlockBytes = 16;

ScanKernel resolve(ScanKernel kernel)
{
    if (kernel != ScanKernel::Automatic)
        return kernel;
#ifdef TX_CPU_X86
    if (tx::cpu::hasAvx512Vnni())
        return ScanKernel::Avx512Vnni;
    if (tx::cpu::hasAvx2())
        return ScanKernel::Avx2;
#endif
    return ScanKernel::Portable;
}

void scanRange(ScanKernel kernel, const ScanTask& task, int firstProbe, int endProbe)
{
    switch (kernel) {
#ifdef TX_CPU_X86
    case ScanKernel::Avx512Vnni:
        scanAvx512Vnni(task, firstProbe, endProbe);
        return;
    case ScanKernel::Avx2:
        scanAvx2(task, firstProbe, endProbe);
        return;
#endif
    default:
        scanPortable(task, firstProbe, endProbe);
        return;
    }
}

}  // namespace

void scanPortable(const ScanTask& task, int firstProbe, int endProbe)
{
    for (int i = firstProbe; i < endProbe; ++i) {
        const std::uint8_t* probe = task.probeRows + std::size_t(i) * kScanDescriptorLength;
        std::int32_t best = task.limit, second = task.limit;
        std::int32_t bestIndex = -1;
        for (int r = 0; r < task.referenceCount; ++r) {
            const std::uint8_t* reference = task.references + std::size_t(r) * kScanDescriptorLength;
            std::int32_t sum = 0;
            int block = 0;
            for (; block < kScanDescriptorLength; block += kBlockBytes) {
                for (int k = block; k < block + kBlockBytes; ++k) {
                    const int d = int(probe[k]) - int(reference[k]);
                    sum += d * d;
                }
                if (sum >= second)
                    break;
            }
            if (block < kScanDescriptorLength)
                continue;
            if (sum < best) {
                second = best;
                best = sum;
                bestIndex = r;
            } else {
                second = sum;
            }
        }
        task.results[i] = {best, bestIndex, second};
    }
}

bool NearestNeighbourSearch::isAvailable(ScanKernel kernel)
{
    switch (kernel) {
    case ScanKernel::Automatic:
    case ScanKernel::Portable:
        return true;
#ifdef TX_CPU_X86
    case ScanKernel::Avx2:
        return tx::cpu::hasAvx2();
    case ScanKernel::Avx512Vnni:
        return tx::cpu::hasAvx512Vnni();
#endif
    default:
        return false;
    }
}

void NearestNeighbourSearch::setProbe(const std::uint8_t* descriptors, int count)
{
    // Until the layout is complete the search holds no probe, so that a failed
    // allocation leaves nothing half made to scan.
    probeCount_ = 0;
    count = std::max(count, 0);
    const std::size_t rowBytes = std::size_t(count) * kScanDescriptorLength;
    const int groups = (count + kProbeGroup - 1) / kProbeGroup;
    rows_.reserveUninitialised(std::max<std::size_t>(rowBytes, 1));
    interleaved_.reserveUninitialised(std::max<std::size_t>(std::size_t(groups) * kProbeGroupBytes, 1));
    probeSquares_.assign(std::size_t(groups) * kProbeGroup, 0);
    if (rowBytes != 0)
        std::memcpy(rows_.data(), descriptors, rowBytes);

    // The dot-product kernel reads 4 bytes of 16 probes per vector: group g holds,
    // for every 4-byte step k, the 4 bytes of its 16 probes one after another.
    std::uint8_t* out = interleaved_.data();
    for (int g = 0; g < groups; ++g) {
        for (int lane = 0; lane < kProbeGroup; ++lane) {
            const int i = g * kProbeGroup + lane;
            const std::uint8_t* row = i < count ? rows_.data() + std::size_t(i) * kScanDescriptorLength : nullptr;
            std::int32_t square = 0;
            for (int k = 0; k < kScanDescriptorLength; ++k) {
                const std::uint8_t byte = row ? row[k] : 0;
                square += int(byte) * int(byte);
                out[std::size_t(g) * kProbeGroupBytes + (k / 4) * (kProbeGroup * 4) + lane * 4 + k % 4] =
                    std::uint8_t(byte ^ kSignFlip);
            }
            probeSquares_[std::size_t(i)] = square;
        }
    }
    probeCount_ = count;
}

void NearestNeighbourSearch::scan(const std::uint8_t* references, int referenceCount, std::int32_t limit,
                                  NearestNeighbour* results, ScanKernel kernel)
{
    if (probeCount_ == 0)
        return;
    referenceCount = std::max(referenceCount, 0);
    kernel = resolve(kernel);
    if (!isAvailable(kernel))
        kernel = ScanKernel::Portable;

    if (kernel == ScanKernel::Avx512Vnni) {
        referenceTerms_.resize(std::size_t(referenceCount) + 1);
#ifdef TX_CPU_X86
        referenceTerms(references, referenceCount, referenceTerms_.data());
#endif
    }
    const ScanTask task{rows_.data(),     interleaved_.data(),    probeSquares_.data(),
                        probeCount_,      references,             referenceTerms_.data(),
                        referenceCount,   limit,                  results};

    const int tiles = (probeCount_ + kProbeTile - 1) / kProbeTile;
    auto scanTiles = [&](const cv::Range& range) {
        scanRange(kernel, task, range.start * kProbeTile, std::min(range.end * kProbeTile, probeCount_));
    };
    if (tiles > 1 && std::int64_t(probeCount_) * referenceCount >= kParallelPairs)
        cv::parallel_for_(cv::Range(0, tiles), scanTiles, tiles);
    else
        scanTiles(cv::Range(0, tiles));
}

}  // namespace tarvex::Lumidor::SIFT
