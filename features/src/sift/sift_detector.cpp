// SIFT keypoint detection over a Laplacian-of-Gaussian scale space.
//
// The input (grey levels 0..255, taken to carry a blur of 0.5 and never doubled)
// is smoothed to sigma 1.6 by a recursive Gaussian of sigma sqrt(1.6^2 - 0.5^2).
// Each octave holds s + 2 = 6 Gaussian levels G_j of sigma_j = 1.6 k^j with
// k = 2^(1/4), each made from the one before by a recursive Gaussian of sigma
// sigma_(j-1) sqrt(k^2 - 1), and their scale-normalised eight-neighbour Laplacians
// L_j = sigma_j^2 (sum of the 3 x 3 neighbourhood - 9 G_j). Levels 1 to 4 are
// searched for extrema (sift_extrema.cpp); each refined extremum that is the first
// to land on its pixel of the octave (occupancy map) gets orientations
// (sift_orientation.cpp) and, per orientation, a keypoint with a descriptor
// (sift_descriptor.cpp), both from the gradient map of its level. The next
// octave starts from level 4 (sigma 3.2) with every second row and column.
// Octaves continue while both sides exceed 2 x border + 2 = 12 pixels.
//
// Only three response levels, two Gaussian levels and one gradient map live at a
// time, sized for the first octave and reused by the smaller ones. Rows,
// candidates and keypoints are shared among the pool's threads; every shared step
// writes only its own results and keypoints are merged in the order a single
// thread would make them, so the keypoints do not depend on the thread count.
#include "sift_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sift_steps.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr int kMinOctaveSide = 2 * kBorder + 2;   // sides of 12 or less hold no octave
constexpr float kGreyScale = 255.0f;
constexpr int kCandidateGrain = 16;               // refinements per chunk
constexpr int kKeypointGrain = 8;                 // descriptors per chunk

// Scale-normalised Laplacian of rows [firstRow, endRow) of g into l.
void laplacianRows(const ImageView& g, const ImageView& l, float sigmaSquared, int firstRow, int endRow)
{
    const int rows = g.rows;
    const int columns = g.columns;
    for (int r = firstRow; r < endRow; ++r) {
        float* __restrict out = l.row(r);
        if (r < 1 || r > rows - 2) {
            std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(columns));
            continue;
        }
        const float* above = g.row(r - 1);
        const float* here = g.row(r);
        const float* below = g.row(r + 1);
        out[0] = 0.0f;
        for (int c = 1; c < columns - 1; ++c) {
            const float sum = above[c - 1] + above[c] + above[c + 1] + here[c - 1] + here[c] + here[c + 1] +
                              below[c - 1] + below[c] + below[c + 1];
            out[c] = sigmaSquared * (sum - 9.0f * here[c]);
        }
        out[columns - 1] = 0.0f;
    }
}

}  // namespace

// Per-level results, kept between calls to avoid reallocating.
struct SiftDetector::LevelScratch {
    std::vector<std::vector<ExtremumCandidate>> candidatesPerChunk;
    std::vector<ExtremumCandidate> candidates;
    std::vector<RefinedCandidate> refined;
    std::vector<float> orientations;   // kOrientationBins per candidate
    std::vector<int> orientationCounts;   // -1 for a rejected candidate
    std::vector<int> keypointSource;   // candidate of each new keypoint
};

std::vector<OctaveSize> octaveSizes(int width, int height)
{
    std::vector<OctaveSize> sizes;
    while (width > kMinOctaveSide && height > kMinOctaveSide) {
        sizes.push_back({height, width});
        width /= 2;
        height /= 2;
    }
    return sizes;
}

SiftDetector::SiftDetector() : scratch_(std::make_unique<LevelScratch>()), pool_(0) {}

SiftDetector::~SiftDetector()
{
    release();
}

void SiftDetector::release()
{
    base_.release();
    for (auto& g : gaussian_)
        g.release();
    for (auto& l : response_)
        l.release();
    gradients_.release();
    std::vector<std::uint8_t>().swap(occupancy_);
    std::vector<SiftKeypoint>().swap(keypoints_);
    std::vector<std::uint8_t>().swap(descriptors_);
    octaves_.clear();
    width_ = -1;
    height_ = -1;
}

void SiftDetector::init(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    release();
    settings_ = SiftSettings();
    octaves_ = octaveSizes(width, height);
    if (!octaves_.empty()) {
        const std::size_t pixels = static_cast<std::size_t>(height) * static_cast<std::size_t>(paddedColumns(width));
        base_.resizeZeroed(pixels);
        for (auto& g : gaussian_)
            g.resizeZeroed(pixels);
        for (auto& l : response_)
            l.resizeZeroed(pixels);
        gradients_.resizeZeroed(pixels);
        occupancy_.assign(static_cast<std::size_t>(height) * static_cast<std::size_t>(width), 0);
    }
    width_ = width;
    height_ = height;
}

ImageView SiftDetector::floatView(AlignedArray<float>& buffer, const OctaveSize& size) const
{
    return {buffer.data(), size.rows, size.columns, paddedColumns(size.columns)};
}

int SiftDetector::rowGrain(int rows, int columns) const
{
    const int shared = rows / (4 * std::max(1, pool_.ThreadCount()));
    const int worthwhile = (kMinChunkPixels + columns - 1) / std::max(1, columns);
    return std::max({1, shared, worthwhile});
}

void SiftDetector::detectBytes(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height)
{
    if (input_.rows() != height || input_.columns() != width)
        input_.create(height, width);
    pool_.ForEach(height, rowGrain(height, width), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const std::uint8_t* from = pixels + r * stride;
            float* to = input_.row(r);
            for (int c = 0; c < width; ++c)
                to[c] = static_cast<float>(from[c]) / kGreyScale;
        }
    });
    detect(input_);
}

void SiftDetector::detect(FloatImage& image)
{
    init(image.columns(), image.rows());
    keypoints_.clear();
    descriptors_.clear();
    pool_.ForEach(image.rows(), rowGrain(image.rows(), image.columns()), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            float* row = image.row(r);
            for (int c = 0; c < image.columns(); ++c)
                row[c] *= kGreyScale;
        }
    });
    if (octaves_.empty())
        return;

    const ImageView base = floatView(base_, octaves_[0]);
    initialFilter_.setSigma(std::sqrt(static_cast<double>(kInitialSigma) * kInitialSigma -
                                      static_cast<double>(kInputBlur) * kInputBlur));
    initialFilter_.apply(image.view(), base, &pool_);

    for (int octave = 0; octave < octaveCount(); ++octave)
        detectOctave(octave, floatView(base_, octaves_[octave]));
}

void SiftDetector::detectOctave(int octave, const ImageView& base)
{
    const OctaveSize& size = octaves_[octave];
    const int rows = size.rows;
    std::fill_n(occupancy_.begin(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(size.columns), 0);

    const float k = std::pow(2.0f, 1.0f / kScalesPerOctave);
    auto levelSigma = [&](int j) { return kInitialSigma * std::pow(k, static_cast<float>(j)); };
    auto responseOf = [&](const ImageView& g, int j) {
        const ImageView l = floatView(response_[j % 3], size);
        const float sigma = levelSigma(j);
        pool_.ForEach(rows, rowGrain(rows, size.columns), [&](int begin, int end) { laplacianRows(g, l, sigma * sigma, begin, end); });
    };

    // Level 0 is the base itself; each later level is filtered from the one before.
    ImageView previous = base;
    responseOf(previous, 0);
    for (int j = 1; j <= kScalesPerOctave + 1; ++j) {
        const ImageView current = floatView(gaussian_[j % 2], size);
        RecursiveGaussian& filter = levelFilters_[j - 1];
        filter.setSigma(levelSigma(j - 1) * std::sqrt(k * k - 1.0f));
        filter.apply(previous, current, &pool_);
        responseOf(current, j);

        if (j == kScalesPerOctave && octave + 1 < octaveCount()) {
            // The base of the next octave; this octave's base is no longer needed.
            const ImageView next = floatView(base_, octaves_[octave + 1]);
            for (int r = 0; r < next.rows; ++r) {
                const float* from = current.row(2 * r);
                float* to = next.row(r);
                for (int c = 0; c < next.columns; ++c)
                    to[c] = from[2 * c];
            }
        }
        if (j >= 2) {
            const ImageView levels[3] = {floatView(response_[(j - 2) % 3], size),
                                         floatView(response_[(j - 1) % 3], size),
                                         floatView(response_[j % 3], size)};
            detectLevel(octave, j - 1, levels, previous);
        }
        previous = current;
    }
}

void SiftDetector::detectLevel(int octave, int level, const ImageView levels[3], const ImageView& gaussian)
{
    const int rows = gaussian.rows;
    const int columns = gaussian.columns;
    LevelScratch& s = *scratch_;

    // The gradient map of this level and the extrema, row band by row band; the
    // extrema are merged in row order.
    std::uint32_t* words = gradients_.data();
    const GradientMap gradients{words, rows, columns, gaussian.stride};
    const float threshold = kExtremumThresholdFactor * settings_.contrastThreshold / kScalesPerOctave;
    const int grain = rowGrain(rows, columns);
    const int chunks = (rows + grain - 1) / grain;
    if (static_cast<int>(s.candidatesPerChunk.size()) < chunks)
        s.candidatesPerChunk.resize(static_cast<std::size_t>(chunks));
    pool_.ForEach(rows, grain, [&](int begin, int end) {
        buildGradientRows(gaussian, words, begin, end);
        std::vector<ExtremumCandidate>& out = s.candidatesPerChunk[static_cast<std::size_t>(begin / grain)];
        out.clear();
        const int first = std::max(begin, kBorder);
        const int last = std::min(end, rows - kBorder);
        if (first < last)
            findExtrema(levels, first, last, threshold, kEdgeRatio, out);
    });
    s.candidates.clear();
    for (int i = 0; i < chunks; ++i)
        s.candidates.insert(s.candidates.end(), s.candidatesPerChunk[i].begin(), s.candidatesPerChunk[i].end());

    // Refinement and orientations of every candidate (orientations do not depend
    // on which candidate claims a pixel first).
    const int candidateCount = static_cast<int>(s.candidates.size());
    s.refined.resize(s.candidates.size());
    s.orientations.resize(s.candidates.size() * kOrientationBins);
    s.orientationCounts.resize(s.candidates.size());
    pool_.ForEach(candidateCount, kCandidateGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            RefinedCandidate& c = s.refined[static_cast<std::size_t>(i)];
            int& count = s.orientationCounts[static_cast<std::size_t>(i)];
            count = -1;   // rejected
            if (refineExtremum(levels, level, s.candidates[static_cast<std::size_t>(i)], settings_.contrastThreshold, &c))
                count = findOrientations(gradients, c.y, c.x, c.sigma,
                                         s.orientations.data() + static_cast<std::size_t>(i) * kOrientationBins);
        }
    });

    // Each pixel of the octave yields keypoints once, from the first refinement
    // that lands on it; one keypoint per orientation, in candidate then
    // orientation order.
    const std::size_t firstNew = keypoints_.size();
    const float octaveFactor = static_cast<float>(1 << octave);
    s.keypointSource.clear();
    for (int i = 0; i < candidateCount; ++i) {
        const int orientationCount = s.orientationCounts[static_cast<std::size_t>(i)];
        if (orientationCount < 0)
            continue;
        const RefinedCandidate& c = s.refined[static_cast<std::size_t>(i)];
        std::uint8_t& occupied = occupancy_[static_cast<std::size_t>(c.row) * columns + c.column];
        if (occupied)
            continue;
        occupied = 1;
        for (int o = 0; o < orientationCount; ++o) {
            SiftKeypoint keypoint;
            keypoint.y = octaveFactor * c.y;
            keypoint.x = octaveFactor * c.x;
            keypoint.scale = octaveFactor * c.sigma;
            keypoint.orientation = s.orientations[static_cast<std::size_t>(i) * kOrientationBins + o];
            keypoint.orientationCode = orientationCode(keypoint.orientation);
            keypoints_.push_back(keypoint);
            s.keypointSource.push_back(i);
        }
    }
    const int newCount = static_cast<int>(keypoints_.size() - firstNew);
    if (newCount == 0)
        return;
    descriptors_.resize(keypoints_.size() * kDescriptorLength);

    // Descriptors, from the octave position of each keypoint.
    pool_.ForEach(newCount, kKeypointGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t index = firstNew + static_cast<std::size_t>(i);
            const SiftKeypoint& keypoint = keypoints_[index];
            const RefinedCandidate& c = s.refined[static_cast<std::size_t>(s.keypointSource[static_cast<std::size_t>(i)])];
            computeDescriptor(gradients, c.y, c.x, c.sigma, keypoint.orientation, keypoint.orientationCode,
                              descriptors_.data() + index * kDescriptorLength);
        }
    });
}

}  // namespace tarvex::Lumidor::SIFT
