// nearest_neighbour_x86.cpp - vector kernels of the descriptor scan for x86-64,
// chosen at run time by what the processor offers.
//
// AVX2: the 128 probe bytes are widened once to 16-bit lanes; each reference is
// widened, subtracted and squared-and-paired (vpmaddwd) into 32-bit sums. After
// the first 64 bytes the partial sum is compared with the best distance so far;
// it only grows, so a reference that already reaches it is dropped early.
//
// AVX-512 VNNI: the distance is expanded as |p|^2 + |r|^2 - 2 p.r and p.r is an
// exact integer dot product. vpdpbusd multiplies unsigned by signed bytes, so
// the probe is stored as p - 128 and p.r = sum r (p - 128) + 128 sum r; the
// reference term |r|^2 - 256 sum r is computed once per scan. One vector holds
// 4 bytes of 16 probes; a tile of 4 such groups (64 probes) meets 4 references
// at a time, each reference's 4 bytes broadcast. Every quantity is an integer
// far below 2^31, so the result equals the direct sum of squared differences.
#include "nearest_neighbour_kernels.h"

#ifdef TX_CPU_X86

#include <cstring>

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr int kReferencesPerStep = 4;
constexpr int kGroupsPerTile = kProbeTile / kProbeGroup;
constexpr int kStepBytes = 4;  // bytes of one descriptor that one 32-bit lane holds
constexpr int kBlocks = kScanDescriptorLength / 16;

TX_TARGET_AVX2 inline std::int32_t horizontalSum(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

TX_TARGET_AVX2 inline __m256i squaredDifferences(const std::uint8_t* reference, int block, __m256i probe)
{
    const __m256i r = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + block * 16)));
    const __m256i d = _mm256_sub_epi16(r, probe);
    return _mm256_madd_epi16(d, d);
}

inline std::int32_t load32(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// dot += u8 x s8 in groups of 4 bytes. GCC's intrinsic copies the accumulator
// around every instruction; the instruction itself updates it in place.
TX_TARGET_AVX512_VNNI inline __m512i dotAccumulate(__m512i dot, __m512i unsignedBytes, __m512i signedBytes)
{
#if defined(__GNUC__) && !defined(__clang__)
    asm("vpdpbusd %2, %1, %0" : "+v"(dot) : "v"(unsignedBytes), "v"(signedBytes));
    return dot;
#else
    return _mm512_dpbusd_epi32(dot, unsignedBytes, signedBytes);
#endif
}

// Keeps the first reference of the smallest distance: a later one replaces the
// best only when strictly closer.
template <int kGroups>
TX_TARGET_AVX512_VNNI inline void keepCloser(const __m512i* dot, int r, std::int32_t referenceTerm, const __m512i* squares,
                                      __m512i* best, __m512i* bestIndex, __m512i* second)
{
    const __m512i term = _mm512_set1_epi32(referenceTerm);
    const __m512i index = _mm512_set1_epi32(r);
    #pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
        const __m512i distance =
            _mm512_sub_epi32(_mm512_add_epi32(squares[g], term), _mm512_add_epi32(dot[g], dot[g]));
        const __mmask16 closer = _mm512_cmplt_epi32_mask(distance, best[g]);
        // A new best pushes the old one to second place, otherwise the distance
        // may be second: the second is the smaller of itself and max(best, distance).
        // (The masked forms, all lanes set: GCC's plain ones read an undefined source.)
        second[g] = _mm512_mask_min_epi32(second[g], 0xFFFF, second[g],
                                          _mm512_mask_max_epi32(distance, 0xFFFF, best[g], distance));
        best[g] = _mm512_mask_mov_epi32(best[g], closer, distance);
        bestIndex[g] = _mm512_mask_mov_epi32(bestIndex[g], closer, index);
    }
}

// Scans every reference against kGroups groups of 16 interleaved probes and
// leaves the best distance, its index and the second best distance of each
// lane in best, bestIndex and second.
template <int kGroups>
TX_TARGET_AVX512_VNNI void scanTile(const ScanTask& task, const std::uint8_t* tile, const std::int32_t* probeSquares,
                             __m512i* best, __m512i* bestIndex, __m512i* second)
{
    __m512i squares[kGroups];
    #pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
        squares[g] = _mm512_loadu_si512(probeSquares + g * kProbeGroup);
        best[g] = _mm512_set1_epi32(task.limit);
        second[g] = _mm512_set1_epi32(task.limit);
        bestIndex[g] = _mm512_set1_epi32(-1);
    }

    int r = 0;
    for (; r + kReferencesPerStep <= task.referenceCount; r += kReferencesPerStep) {
        const std::uint8_t* ref = task.references + std::size_t(r) * kScanDescriptorLength;
        __m512i dot[kReferencesPerStep][kGroups];
        #pragma GCC unroll 4
        for (int q = 0; q < kReferencesPerStep; ++q)
            #pragma GCC unroll 4
            for (int g = 0; g < kGroups; ++g)
                dot[q][g] = _mm512_setzero_si512();
        for (int k = 0; k < kScanDescriptorLength; k += kStepBytes) {
            __m512i probe[kGroups];
            #pragma GCC unroll 4
            for (int g = 0; g < kGroups; ++g)
                probe[g] = _mm512_load_si512(tile + g * kProbeGroupBytes + k * kProbeGroup);
            #pragma GCC unroll 4
            for (int q = 0; q < kReferencesPerStep; ++q) {
                const __m512i bytes = _mm512_set1_epi32(load32(ref + q * kScanDescriptorLength + k));
                #pragma GCC unroll 4
                for (int g = 0; g < kGroups; ++g)
                    dot[q][g] = dotAccumulate(dot[q][g], bytes, probe[g]);
            }
        }
        #pragma GCC unroll 4
        for (int q = 0; q < kReferencesPerStep; ++q)
            keepCloser<kGroups>(dot[q], r + q, task.referenceTerms[r + q], squares, best, bestIndex, second);
    }
    for (; r < task.referenceCount; ++r) {
        const std::uint8_t* ref = task.references + std::size_t(r) * kScanDescriptorLength;
        __m512i dot[kGroups];
        #pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g)
            dot[g] = _mm512_setzero_si512();
        for (int k = 0; k < kScanDescriptorLength; k += kStepBytes) {
            const __m512i bytes = _mm512_set1_epi32(load32(ref + k));
            #pragma GCC unroll 4
            for (int g = 0; g < kGroups; ++g)
                dot[g] = dotAccumulate(dot[g], bytes, _mm512_load_si512(tile + g * kProbeGroupBytes + k * kProbeGroup));
        }
        keepCloser<kGroups>(dot, r, task.referenceTerms[r], squares, best, bestIndex, second);
    }
}

}  // namespace

TX_TARGET_AVX2 void scanAvx2(const ScanTask& task, int firstProbe, int endProbe)
{
    constexpr int kHalf = kBlocks / 2;
    for (int i = firstProbe; i < endProbe; ++i) {
        const std::uint8_t* row = task.probeRows + std::size_t(i) * kScanDescriptorLength;
        __m256i probe[kBlocks];
        for (int b = 0; b < kBlocks; ++b)
            probe[b] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b * 16)));
        std::int32_t best = task.limit, second = task.limit;
        std::int32_t bestIndex = -1;
        for (int r = 0; r < task.referenceCount; ++r) {
            const std::uint8_t* ref = task.references + std::size_t(r) * kScanDescriptorLength;
            __m256i sum = squaredDifferences(ref, 0, probe[0]);
            for (int b = 1; b < kHalf; ++b)
                sum = _mm256_add_epi32(sum, squaredDifferences(ref, b, probe[b]));
            if (horizontalSum(sum) >= second)
                continue;
            for (int b = kHalf; b < kBlocks; ++b)
                sum = _mm256_add_epi32(sum, squaredDifferences(ref, b, probe[b]));
            const std::int32_t distance = horizontalSum(sum);
            if (distance < best) {
                second = best;
                best = distance;
                bestIndex = r;
            } else if (distance < second) {
                second = distance;
            }
        }
        task.results[i] = {best, bestIndex, second};
    }
}

TX_TARGET_AVX512_VNNI void scanAvx512Vnni(const ScanTask& task, int firstProbe, int endProbe)
{
    alignas(64) std::int32_t distances[kProbeTile];
    alignas(64) std::int32_t indices[kProbeTile];
    alignas(64) std::int32_t seconds[kProbeTile];
    for (int first = firstProbe; first < endProbe; first += kProbeTile) {
        const int count = endProbe - first < kProbeTile ? endProbe - first : kProbeTile;
        const int groups = (count + kProbeGroup - 1) / kProbeGroup;
        const std::uint8_t* tile = task.probeInterleaved + std::size_t(first / kProbeGroup) * kProbeGroupBytes;
        const std::int32_t* squares = task.probeSquares + first;
        __m512i best[kGroupsPerTile];
        __m512i bestIndex[kGroupsPerTile];
        __m512i second[kGroupsPerTile];
        switch (groups) {
        case 4: scanTile<4>(task, tile, squares, best, bestIndex, second); break;
        case 3: scanTile<3>(task, tile, squares, best, bestIndex, second); break;
        case 2: scanTile<2>(task, tile, squares, best, bestIndex, second); break;
        default: scanTile<1>(task, tile, squares, best, bestIndex, second); break;
        }
        for (int g = 0; g < groups; ++g) {
            _mm512_store_si512(distances + g * kProbeGroup, best[g]);
            _mm512_store_si512(indices + g * kProbeGroup, bestIndex[g]);
            _mm512_store_si512(seconds + g * kProbeGroup, second[g]);
        }
        for (int lane = 0; lane < count; ++lane)
            task.results[first + lane] = {distances[lane], indices[lane], seconds[lane]};
    }
}

TX_TARGET_AVX2 void referenceTerms(const std::uint8_t* references, int count, std::int32_t* terms)
{
    const __m256i zero = _mm256_setzero_si256();
    for (int r = 0; r < count; ++r) {
        const std::uint8_t* ref = references + std::size_t(r) * kScanDescriptorLength;
        __m256i byteSum = zero;
        __m256i squares = zero;
        for (int k = 0; k < kScanDescriptorLength; k += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ref + k));
            byteSum = _mm256_add_epi64(byteSum, _mm256_sad_epu8(bytes, zero));
            const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
            const __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
            squares = _mm256_add_epi32(squares, _mm256_add_epi32(_mm256_madd_epi16(low, low), _mm256_madd_epi16(high, high)));
        }
        // The byte sum is at most 128 x 255: its four 64-bit parts fit the low 32 bits.
        terms[r] = horizontalSum(squares) - 256 * horizontalSum(byteSum);
    }
}

}  // namespace tarvex::Lumidor::SIFT

#endif  // TX_CPU_X86
