// The recursive Gaussian of the SIFT detector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../src/common/worker_pool.h"
#include "../src/sift/recursive_gaussian.h"

namespace {

using namespace tarvex::Lumidor;
using namespace tarvex::Lumidor::SIFT;

// Direct evaluation of the recursion in double precision on the signal extended
// by `pad` copies of its first and last samples; the steady states at both far ends
// are exact for such a long constant run.
std::vector<double> directFilter(const std::vector<float>& x, const RecursiveGaussianCoefficients& k, int pad)
{
    // Pads with `pad` copies of each end sample, so the recursion starts and ends in a long
    // constant run.
    std::vector<double> e;
    e.insert(e.end(), static_cast<size_t>(pad), x.front());
    e.insert(e.end(), x.begin(), x.end());
    e.insert(e.end(), static_cast<size_t>(pad), x.back());
    // B = 1 - b1 - b2 - b3 makes the two passes together give unit gain on a constant signal.
    const double b1 = k.b1, b2 = k.b2, b3 = k.b3, B = 1.0 - b1 - b2 - b3;
    const size_t n = e.size();
    std::vector<double> w(n), y(n);
    // The forward state starts at its steady state for a constant e[0]: w = e0 + (b1 + b2 + b3) w
    // solves to w = e0 / B.
    double w1 = e[0] / B, w2 = w1, w3 = w1;
    for (size_t i = 0; i < n; ++i) {
        w[i] = e[i] + b1 * w1 + b2 * w2 + b3 * w3;
        w3 = w2;
        w2 = w1;
        w1 = w[i];
    }
    // The backward state also starts at its steady state: y = B² w + (1 - B) y solves to y = B w,
    // which brings a constant back to itself.
    double y1 = B * w[n - 1], y2 = y1, y3 = y1;
    for (size_t i = n; i-- > 0;) {
        // The backward pass runs from the last sample to the first and applies the B * B gain on
        // the forward output.
        y[i] = B * B * w[i] + b1 * y1 + b2 * y2 + b3 * y3;
        y3 = y2;
        y2 = y1;
        y1 = y[i];
    }
    // Drops the padding, leaving one value for each sample of x.
    return std::vector<double>(y.begin() + pad, y.begin() + pad + static_cast<long>(x.size()));
}

// Captureless lambdas convert to the function pointer that fills each pixel.
FloatImage imageOf(int rows, int columns, float (*value)(int r, int c))
{
    FloatImage image(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            image.row(r)[c] = value(r, c);
    return image;
}

TEST(RecursiveGaussian, CoefficientsSumToOne)
{
    for (double sigma : {0.8, 1.2, 1.5199, 2.0, 3.0, 3.556, 5.0, 12.0}) {
        // The stored B and BB must agree with b1..b3 for each sigma, including the non-round ones.
        const RecursiveGaussianCoefficients k = recursiveGaussianCoefficients(sigma);
        EXPECT_NEAR(k.B, 1.0 - k.b1 - k.b2 - k.b3, 1e-6) << sigma;
        EXPECT_NEAR(k.BB, k.B * k.B, 1e-6) << sigma;
    }
}

TEST(RecursiveGaussian, ConstantInGivesConstantOut)
{
    for (double sigma : {0.9, 1.5199, 2.6, 4.2}) {
        for (int size : {4, 13, 37, 100}) {
            // A constant 173 must come back within a relative 2e-5, for images down to 4 rows,
            // filtered in place with source and destination the same view.
            FloatImage image = imageOf(size, size + 3, [](int, int) { return 173.0f; });
            RecursiveGaussian filter;
            filter.setSigma(sigma);
            filter.apply(image.view(), image.view(), nullptr);
            for (int r = 0; r < image.rows(); ++r)
                for (int c = 0; c < image.columns(); ++c)
                    ASSERT_NEAR(image.row(r)[c], 173.0f, 173.0f * 2e-5f) << sigma << " " << size << " " << r << "," << c;
        }
    }
}

TEST(RecursiveGaussian, RowsMatchTheRecursionOnALongConstantExtendedSignal)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> grey(0.0f, 255.0f);
    for (double sigma : {1.2263, 1.5199, 2.4525}) {
        for (int length : {5, 16, 61}) {
            std::vector<float> signal(static_cast<size_t>(length));
            for (float& v : signal)
                v = grey(random);
            // Identical rows: the column pass then changes nothing, and each row
            // shows the row filter alone.
            FloatImage image(6, length);
            for (int r = 0; r < 6; ++r)
                std::memcpy(image.row(r), signal.data(), sizeof(float) * signal.size());
            RecursiveGaussian filter;
            filter.setSigma(sigma);
            filter.apply(image.view(), image.view(), nullptr);
            // 4000 padding samples let the recursion settle to its steady state at both ends; 2e-3
            // grey levels allows for the filter's float arithmetic against the double here.
            const std::vector<double> expected = directFilter(signal, filter.coefficients(), 4000);
            for (int c = 0; c < length; ++c)
                ASSERT_NEAR(image.row(3)[c], expected[static_cast<size_t>(c)], 2e-3) << sigma << " " << length << " " << c;
        }
    }
}

TEST(RecursiveGaussian, ColumnsMatchTheRecursionToo)
{
    std::vector<float> signal(40);
    // (i * 37) % 251 spreads the 40 samples over 0..250 with no repeat, since 251 is prime.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>((i * 37) % 251);
    // Each row is constant across its 5 columns, so the row pass leaves it unchanged and column 2
    // shows the column filter alone.
    FloatImage image(40, 5);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 5; ++c)
            image.row(r)[c] = signal[static_cast<size_t>(r)];
    RecursiveGaussian filter;
    filter.setSigma(1.9);
    filter.apply(image.view(), image.view(), nullptr);
    const std::vector<double> expected = directFilter(signal, filter.coefficients(), 4000);
    for (int r = 0; r < 40; ++r)
        ASSERT_NEAR(image.row(r)[2], expected[static_cast<size_t>(r)], 2e-3) << r;
}

TEST(RecursiveGaussian, ImpulseResponseIsASymmetricBellOfRisingWidth)
{
    double previousSpread = 0;
    for (double sigma : {1.5, 2.5, 4.0}) {
        FloatImage image(9, 201);
        // A unit impulse in column 100 of all 9 rows. With 201 columns the tails stay clear of
        // both ends, and row 4 shows the row filter's response.
        for (int r = 0; r < 9; ++r)
            image.row(r)[100] = 1.0f;
        RecursiveGaussian filter;
        filter.setSigma(sigma);
        filter.apply(image.view(), image.view(), nullptr);
        double sum = 0, mean = 0, variance = 0;
        for (int c = 0; c < 201; ++c) {
            sum += image.row(4)[c];
            mean += image.row(4)[c] * (c - 100.0);
            variance += image.row(4)[c] * (c - 100.0) * (c - 100.0);
        }
        // A unit sum shows unit gain, and a zero first moment shows that the response is centred
        // on the impulse.
        EXPECT_NEAR(sum, 1.0, 1e-4);
        EXPECT_NEAR(mean, 0.0, 1e-3);
        // The pole placement of these coefficients approximates the Gaussian with a
        // spread somewhat above sigma.
        const double spread = std::sqrt(variance / sum);
        EXPECT_GT(spread, sigma);
        EXPECT_LT(spread, 1.15 * sigma + 0.05);
        EXPECT_GT(spread, previousSpread);
        previousSpread = spread;
        // Walking right from the centre, values must not rise, allowing 1e-6 for rounding.
        for (int c = 1; c <= 100; ++c)
            EXPECT_GE(image.row(4)[100 + c - 1] + 1e-6f, image.row(4)[100 + c]) << sigma << " " << c;
    }
}

TEST(RecursiveGaussian, NarrowImagesAreCopiedUnfiltered)
{
    // Three columns are too narrow to filter, so the separate output image must equal the input
    // exactly.
    FloatImage image = imageOf(10, 3, [](int r, int c) { return static_cast<float>(r * 10 + c); });
    FloatImage out(10, 3);
    RecursiveGaussian filter;
    filter.setSigma(2.0);
    filter.apply(image.view(), out.view(), nullptr);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out.row(r)[c], static_cast<float>(r * 10 + c));
}

TEST(RecursiveGaussian, ThreadsDoNotChangeABit)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> grey(0.0f, 255.0f);
    FloatImage source(157, 211);
    for (int r = 0; r < source.rows(); ++r)
        for (int c = 0; c < source.columns(); ++c)
            source.row(r)[c] = grey(random);
    RecursiveGaussian filter;
    filter.setSigma(1.5199);
    FloatImage single(157, 211), many(157, 211);
    // Output with no pool and with 8 workers must match bit for bit, so it is compared with memcmp
    // rather than within a tolerance.
    filter.apply(source.view(), single.view(), nullptr);
    WorkerPool pool(8);
    filter.apply(source.view(), many.view(), &pool);
    for (int r = 0; r < source.rows(); ++r)
        ASSERT_EQ(std::memcmp(single.row(r), many.row(r), sizeof(float) * 211), 0) << r;
}

// The AVX2 passes must give the plain passes' bits: sizes cover a partial last
// strip and block, odd widths and the smallest filtered image; values span a
// wide range so that any change in rounding shows.
TEST(RecursiveGaussian, Avx2PassesGiveThePlainBits)
{
    // Skips on machines whose CPU lacks AVX2.
    if (!kernelVariantAvailable(KernelVariant::Avx2))
        GTEST_SKIP() << "no AVX2 here";
    struct Case {
        int rows, columns;
        double sigma;
    };
    const Case cases[] = {{4, 4, 0.8}, {37, 5, 1.6}, {157, 211, 1.5199}, {480, 640, 2.0159}, {33, 97, 7.3}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (const Case& c : cases) {
        FloatImage source(c.rows, c.columns);
        for (int r = 0; r < c.rows; ++r)
            for (int x = 0; x < c.columns; ++x)
                source.row(r)[x] = value(random);
        RecursiveGaussian filter;
        filter.setSigma(c.sigma);
        FloatImage plain(c.rows, c.columns), wide(c.rows, c.columns);
        // Both variants run the row pass over all strips into separate images, which must match
        // exactly before the column pass.
        filter.filterRowStrips(source.view(), plain.view(), 0, RecursiveGaussian::rowStripCount(c.rows),
                               KernelVariant::Plain);
        filter.filterRowStrips(source.view(), wide.view(), 0, RecursiveGaussian::rowStripCount(c.rows),
                               KernelVariant::Avx2);
        for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(std::memcmp(plain.row(r), wide.row(r), sizeof(float) * c.columns), 0)
                << "rows " << c.rows << "x" << c.columns << " row " << r;
        // The column pass then runs in place on each variant's own row output, over all column
        // blocks.
        filter.filterColumnBlocks(plain.view(), 0, RecursiveGaussian::columnBlockCount(c.columns),
                                  KernelVariant::Plain);
        filter.filterColumnBlocks(wide.view(), 0, RecursiveGaussian::columnBlockCount(c.columns),
                                  KernelVariant::Avx2);
        for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(std::memcmp(plain.row(r), wide.row(r), sizeof(float) * c.columns), 0)
                << "columns " << c.rows << "x" << c.columns << " row " << r;
    }
}

}  // namespace
