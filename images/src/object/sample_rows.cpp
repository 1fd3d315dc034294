// Unpacking samples to doubles and packing them back.
//
// A sample v of a channel with minimum m and maximum M becomes
//   n = (clamp(v, lo, hi) - m) / (M - m)      (0 when m = M)
// where lo and hi are the smaller and larger of m and M, so reversed ranges work
// alike. Packing maps n back to m + n (M - m), rounding integers half up, after
// clamping n to 0..1 (a NaN counts as 0) and saturating to the channel's range:
// premultiplied colours divided by a small alpha, NaN float samples and the
// rounding of 64-bit white must never wrap around. 64-bit integers are handled
// in long double, whose 64-bit mantissa holds them exactly; everything narrower
// in double. Gray from RGB is the weighted luma (299 R + 587 G + 114 B) / 1000.
#include "sample_rows.h"

#include <cmath>
#include <cstring>

#include "TxCpu.hpp"
#include "simd_rows.h"

namespace tx::images {

namespace {

// Converts rows of samples between their stored form and doubles in 0..1, and back again.
// prepareLayout must run first. It checks the sample type and width, reads each channel's minimum
// and maximum into a ChannelRange, and builds a lookup table per channel when unpacking widths of
// 8 bits or fewer. unpackRow reads each channel through unpackChannel, derives or copies gray,
// fills alpha and converts between straight and premultiplied alpha. packRow goes the other way:
// packChannel picks a packer per type and width, each of which rounds and saturates, and
// interleaved 8-bit RGB has a byte fast path.
bool supportedSample(int sampleType, int bits)
{
    switch (sampleType) {
    case TX_SAMPLE_UNSIGNED: return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32 || bits == 64;
    case TX_SAMPLE_SIGNED: return bits == 8 || bits == 16 || bits == 32 || bits == 64;
    case TX_SAMPLE_FLOAT: return bits == 32 || bits == 64;
    }
    return false;
}

// memcpy reads a T from any byte address, with no alignment requirement and no cast between
// pointer types.
template <class T>
T load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// One sample of the given type read as long double (sub-byte values are one byte).
long double readValue(const uint8_t* p, int sampleType, int bits)
{
    // Only unsigned types pass supportedSample at sub-byte widths, so the bound is read as one
    // plain byte.
    if (bits < 8)
        return p[0];
    switch (sampleType) {
    case TX_SAMPLE_UNSIGNED:
        switch (bits) {
        case 8: return p[0];
        case 16: return load<uint16_t>(p);
        case 32: return load<uint32_t>(p);
        default: return static_cast<long double>(load<uint64_t>(p));
        }
    case TX_SAMPLE_SIGNED:
        switch (bits) {
        // The byte is reinterpreted as signed, so 0xFF reads as -1.
        case 8: return static_cast<int8_t>(p[0]);
        case 16: return load<int16_t>(p);
        case 32: return load<int32_t>(p);
        default: return static_cast<long double>(load<int64_t>(p));
        }
    default:
        // Any other type is float: 32 bits read a float, and every other width reads a double.
        return bits == 32 ? static_cast<long double>(load<float>(p)) : static_cast<long double>(load<double>(p));
    }
}

// Long double counterpart of normalize, used for 64-bit integers. A flat range returns 0 first. A
// NaN becomes min before clamping, because every comparison with NaN is false and would let it
// through. Clamping to low..high rather than min..max makes reversed ranges work: with min 255 and
// max 0, v = 55 gives (55 - 255) / (0 - 255) = 200/255.
long double normalizeExact(long double v, const ChannelRange& r)
{
    if (r.max == r.min)
        return 0.0L;
    if (v != v)
        v = r.min;
    v = v < r.low ? r.low : (v > r.high ? r.high : v);
    return (v - r.min) / (r.max - r.min);
}

// ------------------------------------------------------------ unpacking

// Samples of up to 32 bits and floats: double holds them exactly, and its
// correctly rounded division gives the exact quotient to the last bit.
inline double normalize(double x, const ChannelRange& r)
{
    // NaN is replaced first, since both comparisons below are false for NaN and would pass it
    // through. A flat range (dspan 0) gives 0 instead of dividing by zero.
    x = x == x ? x : r.dmin;
    x = x < r.dlow ? r.dlow : x;
    x = x > r.dhigh ? r.dhigh : x;
    return r.dspan == 0.0 ? 0.0 : (x - r.dmin) / r.dspan;
}

// Reads count samples of type T, stepBytes apart, for types whose every value a double holds
// exactly: 16- and 32-bit integers and floats.
template <class T>
void unpackDirect(const uint8_t* p, int64_t stepBytes, uint32_t count, const ChannelRange& r, double* out)
{
    for (uint32_t i = 0; i < count; ++i, p += stepBytes)
        out[i] = normalize(static_cast<double>(load<T>(p)), r);
}

// 64-bit integers go through long double, so neither the sample nor the subtraction loses low bits
// before the single final rounding to double.
template <class T>
void unpackWide(const uint8_t* p, int64_t stepBytes, uint32_t count, const ChannelRange& r, double* out)
{
    for (uint32_t i = 0; i < count; ++i, p += stepBytes)
        out[i] = static_cast<double>(normalizeExact(static_cast<long double>(load<T>(p)), r));
}

// The raw byte is the table index, so the table needs 256 entries; signed tables are built so that
// index 0xFF holds the value for -1.
void unpackTabled(const uint8_t* p, int64_t stepBytes, uint32_t count, const double* table, double* out)
{
    for (uint32_t i = 0; i < count; ++i, p += stepBytes)
        out[i] = table[*p];
}

void unpackChannel(const SampleLayout& layout, int c, const uint8_t* p, int32_t step, uint32_t count, double* out)
{
    const int bits = layout.bitsPerChannel;
    // Sub-byte samples are packed most significant bits first and read by index i, so step is not
    // applied; the table has 1 << bits entries.
    if (bits < 8) {
        const double* table = layout.table[c].data();
        for (uint32_t i = 0; i < count; ++i)
            out[i] = table[readPackedSample(p, i, bits)];
        return;
    }
    // step counts samples, not bytes: 32-bit samples with step 4 lie 16 bytes apart. The int64
    // product cannot overflow before the pointers advance.
    const int64_t stepBytes = static_cast<int64_t>(step) * (bits / 8);
    // tabled is set only by prepareLayout when unpacking widths of 8 bits or fewer, and sub-byte
    // widths have already returned above.
    if (layout.tabled) {
        unpackTabled(p, stepBytes, count, layout.table[c].data(), out);
        return;
    }
    const ChannelRange& r = layout.range[c];
    switch (layout.sampleType) {
    case TX_SAMPLE_UNSIGNED:
        switch (bits) {
        case 16: unpackDirect<uint16_t>(p, stepBytes, count, r, out); return;
        case 32: unpackDirect<uint32_t>(p, stepBytes, count, r, out); return;
        default: unpackWide<uint64_t>(p, stepBytes, count, r, out); return;
        }
    case TX_SAMPLE_SIGNED:
        switch (bits) {
        case 16: unpackDirect<int16_t>(p, stepBytes, count, r, out); return;
        case 32: unpackDirect<int32_t>(p, stepBytes, count, r, out); return;
        default: unpackWide<int64_t>(p, stepBytes, count, r, out); return;
        }
    default:
        if (bits == 32)
            unpackDirect<float>(p, stepBytes, count, r, out);
        else
            unpackDirect<double>(p, stepBytes, count, r, out);
    }
}

// ------------------------------------------------------------- packing

// n clamped to 0..1; a NaN becomes 0.
inline double unitClamp(double n)
{
    // n > 0.0 is false for NaN, so NaN becomes 0; clamping before any integer cast keeps the later
    // conversions in range.
    n = n > 0.0 ? n : 0.0;
    return n < 1.0 ? n : 1.0;
}

// Rows are packed in chunks: values are computed into a small buffer by a loop
// the compiler can vectorise, then stored with the row's step.
constexpr uint32_t kChunk = 256;

// 8- and 16-bit integers: every offset fits 32-bit integers.
template <class T>
void packNarrow(const double* in, uint32_t count, const ChannelRange& r, uint8_t* p, int64_t stepBytes)
{
    // Each value is m + floor(n (M - m) + 0.5), clamped to lo..hi. The compute loop fills values
    // for at most kChunk samples with no strided stores, then the second loop writes them step
    // apart.
    const double mn = r.dmin, span = r.dspan, lo = r.dlow, hi = r.dhigh;
    int32_t values[kChunk];
    for (uint32_t base = 0; base < count; base += kChunk) {
        // The last chunk holds the remainder: count 600 gives chunks of 256, 256 and 88.
        const uint32_t n = count - base < kChunk ? count - base : kChunk;
        const double* chunk = in + base;
        for (uint32_t i = 0; i < n; ++i) {
            const double t = unitClamp(chunk[i]) * span + 0.5;
            double f = static_cast<double>(static_cast<int32_t>(t));
            // Truncation rounds negative t upward. With min 255 and max 0, n = 0.2 gives t = -51 +
            // 0.5 = -50.5; truncation gives -50, the floor is -51, and x = 204, where skipping
            // this step would give 205.
            f = f > t ? f - 1.0 : f;  // floor, for the negative offsets of reversed ranges
            double x = mn + f;
            // Clamping to lo..hi before the int32 and T casts keeps every stored value inside the
            // channel's range.
            x = x < lo ? lo : x;
            x = x > hi ? hi : x;
            values[i] = static_cast<int32_t>(x);
        }
        for (uint32_t i = 0; i < n; ++i, p += stepBytes)
            store<T>(p, static_cast<T>(values[i]));
    }
}

// Unsigned 8-bit samples of the default range, the common case:
// byte = trunc(clamp(n, 0, 1) * 255 + 0.5), with maxpd taking a NaN to 0.
TX_TARGET_AVX2 inline __m128i quadToInts(const double* p)
{
    // Same steps as the scalar loop in toBytes: clamp, scale, add 0.5, truncate. For example, n =
    // 0.5 gives 128.0, which truncates to 128.
    const __m256d n = _mm256_min_pd(_mm256_max_pd(_mm256_loadu_pd(p), _mm256_setzero_pd()), _mm256_set1_pd(1.0));
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(n, _mm256_set1_pd(255.0)), _mm256_set1_pd(0.5)));
}

TX_TARGET_AVX2 uint32_t toBytesAvx2(const double* in, uint8_t* out, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // The values are already 0..255, so the saturating packs (32 to 16 bits, then 16 to 8)
        // only narrow them; four quads make the 16 bytes of one store.
        const __m128i a = _mm_packus_epi32(quadToInts(in + i), quadToInts(in + i + 4));
        const __m128i b = _mm_packus_epi32(quadToInts(in + i + 8), quadToInts(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    // Returns how many values were written, a multiple of 16; the caller converts the rest.
    return i;
}

void toBytes(const double* __restrict in, uint8_t* __restrict out, uint32_t count)
{
    // Without AVX2, every value goes through the scalar loop.
    const uint32_t done = tx::cpu::hasAvx2() ? toBytesAvx2(in, out, count) : 0;
    for (uint32_t i = done; i < count; ++i)
        out[i] = static_cast<uint8_t>(static_cast<int32_t>(unitClamp(in[i]) * 255.0 + 0.5));
}

void packByteDefault(const double* in, uint32_t count, uint8_t* p, int64_t stepBytes)
{
    // A one-byte step means contiguous output, so bytes go straight into the row without the
    // staging buffer.
    if (stepBytes == 1) {
        toBytes(in, p, count);
        return;
    }
    uint8_t values[kChunk];
    for (uint32_t base = 0; base < count; base += kChunk) {
        const uint32_t n = count - base < kChunk ? count - base : kChunk;
        toBytes(in + base, values, n);
        for (uint32_t i = 0; i < n; ++i, p += stepBytes)
            *p = values[i];
    }
}

// Interleaved 8-bit RGB of the default range: three byte rows, then interleaved.
void packRgbBytes(const double* red, const double* green, const double* blue, uint32_t count, uint8_t* rgb)
{
    // Each chunk turns up to kChunk values per colour into byte rows. merge3x8 then interleaves
    // them at 3 bytes per pixel, so the chunk starting at base writes from byte 3 base.
    uint8_t r[kChunk], g[kChunk], b[kChunk];
    for (uint32_t base = 0; base < count; base += kChunk) {
        const uint32_t n = count - base < kChunk ? count - base : kChunk;
        toBytes(red + base, r, n);
        toBytes(green + base, g, n);
        toBytes(blue + base, b, n);
        merge3x8(r, g, b, rgb + 3 * static_cast<size_t>(base), n);
    }
}

bool isDefaultByteRange(const ChannelRange& r)
{
    // dmin 0 and dspan 255 mean min 0 and max 255.
    return r.dmin == 0.0 && r.dspan == 255.0;
}

// 32-bit integers: offsets need 64 bits.
template <class T>
void packDirect(const double* in, uint32_t count, const ChannelRange& r, uint8_t* p, int64_t stepBytes)
{
    // Same rounding as packNarrow, but t reaches about 4.3e9 for a 32-bit span, beyond int32, so
    // truncation goes through int64. A double holds every such integer exactly.
    const double mn = r.dmin, span = r.dspan, lo = r.dlow, hi = r.dhigh;
    for (uint32_t i = 0; i < count; ++i, p += stepBytes) {
        const double t = unitClamp(in[i]) * span + 0.5;
        double f = static_cast<double>(static_cast<int64_t>(t));
        f = f > t ? f - 1.0 : f;
        double x = mn + f;
        x = x < lo ? lo : (x > hi ? hi : x);
        // x already lies inside the channel's range, so the int64 value fits T.
        store<T>(p, static_cast<T>(static_cast<int64_t>(x)));
    }
}

template <class T>
void packWide(const double* in, uint32_t count, const ChannelRange& r, uint8_t* p, int64_t stepBytes)
{
    for (uint32_t i = 0; i < count; ++i, p += stepBytes) {
        // The product, the +0.5 and the clamp run in long double. For unsigned 64-bit with n = 1,
        // (2^64 - 1) + 0.5 rounds to 2^64 in a 64-bit mantissa, and the clamp brings x back to
        // 2^64 - 1 before the cast.
        const long double n = unitClamp(in[i]);
        long double x = r.min + std::floor(n * (r.max - r.min) + 0.5L);
        x = x < r.low ? r.low : (x > r.high ? r.high : x);
        store<T>(p, static_cast<T>(x));
    }
}

template <class T>
void packFloat(const double* in, uint32_t count, const ChannelRange& r, uint8_t* p, int64_t stepBytes)
{
    // Floats are not rounded to integers: each value is min + n (max - min) with n clamped, so a
    // NaN input stores min.
    const double mn = r.dmin, span = r.dspan;
    for (uint32_t i = 0; i < count; ++i, p += stepBytes)
        store<T>(p, static_cast<T>(mn + unitClamp(in[i]) * span));
}

void packSubByte(const double* in, uint32_t count, const ChannelRange& r, int bits, uint8_t* row)
{
    // Samples enter acc most significant first, and each full byte is written at once. The row is
    // written contiguously, with no step.
    const double mn = r.dmin, span = r.dspan, lo = r.dlow, hi = r.dhigh;
    unsigned acc = 0;
    int filled = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double t = unitClamp(in[i]) * span + 0.5;
        double x = mn + std::floor(t);
        x = x < lo ? lo : (x > hi ? hi : x);
        acc = (acc << bits) | static_cast<unsigned>(x);
        filled += bits;
        if (filled == 8) {
            *row++ = static_cast<uint8_t>(acc);
            acc = 0;
            filled = 0;
        }
    }
    // Example with bits 2 and samples 1, 2, 3: acc is 0b011011 with filled 6, and the byte written
    // is 0b01101100.
    if (filled != 0)
        *row = static_cast<uint8_t>(acc << (8 - filled));  // zero bits after the last sample
}

void packChannel(const SampleLayout& layout, int c, const double* in, uint32_t count, uint8_t* p, int32_t step)
{
    const int bits = layout.bitsPerChannel;
    const ChannelRange& r = layout.range[c];
    // Sub-byte rows ignore step; packSubByte writes whole bytes from the start of the row.
    if (bits < 8) {
        packSubByte(in, count, r, bits, p);
        return;
    }
    const int64_t stepBytes = static_cast<int64_t>(step) * (bits / 8);
    switch (layout.sampleType) {
    case TX_SAMPLE_UNSIGNED:
        switch (bits) {
        case 8:
            // The default 0..255 range uses the byte kernel; any other unsigned 8-bit range uses
            // the general rounding of packNarrow.
            if (r.dmin == 0.0 && r.dspan == 255.0)
                packByteDefault(in, count, p, stepBytes);
            else
                packNarrow<uint8_t>(in, count, r, p, stepBytes);
            return;
        case 16: packNarrow<uint16_t>(in, count, r, p, stepBytes); return;
        case 32: packDirect<uint32_t>(in, count, r, p, stepBytes); return;
        default: packWide<uint64_t>(in, count, r, p, stepBytes); return;
        }
    case TX_SAMPLE_SIGNED:
        switch (bits) {
        case 8: packNarrow<int8_t>(in, count, r, p, stepBytes); return;
        case 16: packNarrow<int16_t>(in, count, r, p, stepBytes); return;
        case 32: packDirect<int32_t>(in, count, r, p, stepBytes); return;
        default: packWide<int64_t>(in, count, r, p, stepBytes); return;
        }
    default:
        if (bits == 32)
            packFloat<float>(in, count, r, p, stepBytes);
        else
            packFloat<double>(in, count, r, p, stepBytes);
    }
}

// Premultiplies in place: colour 0.8 with alpha 0.5 becomes 0.4. The loop is passed to
// tx::cpu::runWidest as a lambda holding the pointers and count by value.
void multiplyByAlpha(double* __restrict row, const double* __restrict alpha, uint32_t count)
{
    tx::cpu::runWidest([=] {
        for (uint32_t i = 0; i < count; ++i)
            row[i] *= alpha[i];
    });
}

// Alpha 0 keeps the colour (there is nothing to undo); alpha 1 changes nothing.
void divideByAlpha(double* __restrict row, const double* __restrict alpha, uint32_t count)
{
    tx::cpu::runWidest([=] {
        for (uint32_t i = 0; i < count; ++i) {
            const double a = alpha[i];
            // The result may exceed 1: colour 0.3 with alpha 0.2 gives 1.5, which packing later
            // clamps to 1 through unitClamp.
            row[i] = (a != 0.0 && a != 1.0) ? row[i] / a : row[i];
        }
    });
}

// Works on normalized values, so the channel ranges are already removed; pure red (1, 0, 0) gives
// 0.299.
void lumaRow(double* __restrict gray, const double* __restrict red, const double* __restrict green,
             const double* __restrict blue, uint32_t count)
{
    tx::cpu::runWidest([=] {
        for (uint32_t i = 0; i < count; ++i)
            gray[i] = (double(kLumaRed) * red[i] + double(kLumaGreen) * green[i] + double(kLumaBlue) * blue[i]) /
                      double(kLumaTotal);
    });
}

}  // namespace

// Must run before unpackRow or packRow use this layout. An unsupported type or width, or a channel
// count outside 1..kMaxChannels, returns before any field changes.
TxResultCode prepareLayout(SampleLayout& layout, int bitsPerChannel, int channelCount, int colorModel,
                           int alphaKind, int sampleType, const void* pMinValue, const void* pMaxValue,
                           bool forUnpacking)
{
    if (!supportedSample(sampleType, bitsPerChannel) || channelCount < 1 || channelCount > kMaxChannels)
        return TX_ERROR_NOT_IMPLEMENTED;
    layout.colorModel = colorModel;
    layout.alphaKind = alphaKind;
    layout.sampleType = sampleType;
    layout.bitsPerChannel = bitsPerChannel;
    layout.channelCount = channelCount;

    // Missing values stand for the format's defaults.
    const TxPixelFormat format = colorModel | (alphaKind << 8) | (channelCount << 12) | (sampleType << 16) |
                                 ((bitsPerChannel == 1 ? 0 : bitsPerChannel == 2 ? 1 : bitsPerChannel == 4 ? 2
                                   : bitsPerChannel == 8 ? 3 : bitsPerChannel == 16 ? 4 : bitsPerChannel == 32 ? 5 : 6)
                                  << 20);
    // The format word holds the colour model at bit 0, alpha kind at 8, channel count at 12,
    // sample type at 16 and a width code at 20. Widths 1, 2, 4, 8, 16 and 32 give codes 0 to 5,
    // and 64 gives 6. The caller's value pointers go with it to the TxPixelFormatCreate calls.
    void* rawMin = nullptr;
    void* rawMax = nullptr;
    TX_TRY(TxPixelFormatCreateMinValue(&rawMin, pMinValue, format));
    BlockPtr<> minBlock(rawMin);
    TX_TRY(TxPixelFormatCreateMaxValue(&rawMax, pMaxValue, format));
    BlockPtr<> maxBlock(rawMax);

    // For widths of a byte or more, the bounds of channel c start at c times the byte width in
    // each block. For sub-byte widths the offset is 0, so every channel reads the first byte of
    // each block.
    const int bytesPerChannel = bitsPerChannel < 8 ? 0 : bitsPerChannel / 8;
    for (int c = 0; c < channelCount; ++c) {
        ChannelRange& r = layout.range[c];
        r.min = readValue(static_cast<const uint8_t*>(rawMin) + c * bytesPerChannel, sampleType, bitsPerChannel);
        r.max = readValue(static_cast<const uint8_t*>(rawMax) + c * bytesPerChannel, sampleType, bitsPerChannel);
        // low and high order the bounds for clamping, while min and max keep the direction: a
        // range from 255 to 0 has dspan -255.
        r.low = r.min < r.max ? r.min : r.max;
        r.high = r.min < r.max ? r.max : r.min;
        // Every kernel except the 64-bit ones reads these double copies; the 64-bit kernels use
        // the long double fields.
        r.dmin = static_cast<double>(r.min);
        r.dspan = static_cast<double>(r.max - r.min);
        r.dlow = static_cast<double>(r.low);
        r.dhigh = static_cast<double>(r.high);
    }

    // Only unpacking reads the tables, so packing layouts do not build them.
    layout.tabled = forUnpacking && bitsPerChannel <= 8;
    if (layout.tabled) {
        const int entries = 1 << bitsPerChannel;
        for (int c = 0; c < channelCount; ++c) {
            layout.table[c].resize(static_cast<size_t>(entries));
            for (int v = 0; v < entries; ++v) {
                // Index v is the raw byte. Signed 8-bit tables store int8_t(v) there, so index 200
                // holds the sample -56.
                const double sample = sampleType == TX_SAMPLE_SIGNED ? static_cast<int8_t>(v) : v;
                layout.table[c][static_cast<size_t>(v)] = normalize(sample, layout.range[c]);
            }
        }
    }
    return TX_OK;
}

TxResultCode unpackRow(const SampleLayout& layout, const uint8_t* const* channels, int32_t step,
                       uint32_t pixelCount, const DoubleRows& rows, int dstAlphaKind)
{
    // Alpha is always written, so its row is required whenever there are pixels.
    if (rows.alpha == nullptr && pixelCount != 0)
        return tx::fail(TX_ERROR_NULL_ARGUMENT, L"alphaRow is NULL");
    const bool hasAlpha = layout.alphaKind == TX_ALPHA_STRAIGHT || layout.alphaKind == TX_ALPHA_PREMULTIPLIED;
    switch (layout.colorModel) {
    case TX_COLOR_MODEL_GRAYSCALE: {
        // Gray samples are unpacked once, into the gray row or else the red row, then copied to
        // every other requested row.
        double* gray = rows.gray != nullptr ? rows.gray : (rows.red != nullptr ? rows.red : nullptr);
        if (gray != nullptr)
            unpackChannel(layout, 0, channels[0], step, pixelCount, gray);
        for (double* copy : {rows.gray, rows.red, rows.green, rows.blue})
            if (copy != nullptr && copy != gray)
                std::memcpy(copy, gray, pixelCount * sizeof(double));
        break;
    }
    case TX_COLOR_MODEL_RGB: {
        // Gray needs all three colours even when the caller does not.
        const bool needColors = rows.red != nullptr || rows.gray != nullptr;
        // When neither red nor gray is requested, no colour is unpacked, even into non-null green
        // or blue rows. Otherwise all three colour rows must be present.
        if (needColors) {
            if (rows.red == nullptr || rows.green == nullptr || rows.blue == nullptr)
                return tx::fail(TX_ERROR_NULL_ARGUMENT);
            unpackChannel(layout, 0, channels[0], step, pixelCount, rows.red);
            unpackChannel(layout, 1, channels[1], step, pixelCount, rows.green);
            unpackChannel(layout, 2, channels[2], step, pixelCount, rows.blue);
        }
        // Luma is taken from the normalized doubles, so channels with different ranges are
        // weighted on the same 0..1 scale.
        if (rows.gray != nullptr)
            lumaRow(rows.gray, rows.red, rows.green, rows.blue, pixelCount);
        break;
    }
    case TX_COLOR_MODEL_UNSPECIFIED:
        return tx::fail(TX_ERROR_NOT_SUPPORTED);
    default:
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    }

    // Without alpha, the alpha row is filled with 1.0 and the function returns; multiplying or
    // dividing by 1 would change nothing.
    if (!hasAlpha) {
        for (uint32_t i = 0; i < pixelCount; ++i)
            rows.alpha[i] = 1.0;
        return TX_OK;
    }
    // Alpha is the last channel.
    const int alphaChannel = layout.channelCount - 1;
    unpackChannel(layout, alphaChannel, channels[alphaChannel], step, pixelCount, rows.alpha);

    // A straight source is premultiplied for a destination with no alpha or premultiplied alpha. A
    // premultiplied source is divided only for a straight destination. Every other pairing leaves
    // the colours as read.
    const bool multiply = layout.alphaKind == TX_ALPHA_STRAIGHT &&
                          (dstAlphaKind == TX_ALPHA_NONE || dstAlphaKind == TX_ALPHA_PREMULTIPLIED);
    const bool divide = layout.alphaKind == TX_ALPHA_PREMULTIPLIED && dstAlphaKind == TX_ALPHA_STRAIGHT;
    if (!multiply && !divide)
        return TX_OK;
    double* targets[4] = {rows.gray, rows.red, rows.green, rows.blue};
    if (layout.colorModel == TX_COLOR_MODEL_GRAYSCALE && rows.gray == nullptr)
        targets[0] = nullptr;
    // Every requested row, including the gray copies made above, is converted with the same alpha
    // row.
    for (double* row : targets) {
        if (row == nullptr)
            continue;
        if (multiply)
            multiplyByAlpha(row, rows.alpha, pixelCount);
        else
            divideByAlpha(row, rows.alpha, pixelCount);
    }
    return TX_OK;
}

TxResultCode packRow(const SampleLayout& layout, const double* gray, const double* red, const double* green,
                     const double* blue, const double* alpha, uint32_t pixelCount, uint8_t* const* channels,
                     int32_t step)
{
    // No gray and RGB conversion happens here: grayscale packs the gray row, and RGB packs the
    // three colour rows.
    switch (layout.colorModel) {
    case TX_COLOR_MODEL_GRAYSCALE:
        packChannel(layout, 0, gray, pixelCount, channels[0], step);
        break;
    case TX_COLOR_MODEL_RGB:
        // Fast path for interleaved 8-bit RGB without alpha, in 0..255: the three channels are
        // consecutive bytes of one pixel and step is 3 samples.
        if (layout.alphaKind == TX_ALPHA_NONE && layout.sampleType == TX_SAMPLE_UNSIGNED &&
            layout.bitsPerChannel == 8 && step == 3 && channels[1] == channels[0] + 1 &&
            channels[2] == channels[0] + 2 && isDefaultByteRange(layout.range[0]) &&
            isDefaultByteRange(layout.range[1]) && isDefaultByteRange(layout.range[2])) {
            packRgbBytes(red, green, blue, pixelCount, channels[0]);
            return TX_OK;
        }
        packChannel(layout, 0, red, pixelCount, channels[0], step);
        packChannel(layout, 1, green, pixelCount, channels[1], step);
        packChannel(layout, 2, blue, pixelCount, channels[2], step);
        break;
    default:
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    }
    // Alpha is packed from the given row with the last channel's range; no alpha conversion is
    // applied to the colours when packing.
    if (layout.alphaKind != TX_ALPHA_NONE) {
        const int alphaChannel = layout.channelCount - 1;
        packChannel(layout, alphaChannel, alpha, pixelCount, channels[alphaChannel], step);
    }
    return TX_OK;
}

}  // namespace tx::images
