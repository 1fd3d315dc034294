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
// Only three response levels, two Gaussian levels, two gradient maps and the
// next octave's base live at a time, sized for the first octave (the base for
// the second) and reused by the smaller ones and by later, smaller images.
//
// Sharing among threads: every wait for the slowest thread costs, most of all
// on a busy machine, so an octave runs as twelve parallel sections, two per
// level j = 0 .. 5, each holding all the work that is ready:
//   first:  the row pass of G_(j+1) from G_j, L_j and the gradient map of G_j
//           (and the next octave's base from G_4);
//   second: the column pass of G_(j+1), and the keypoints of level j - 1 (whose
//           responses L_(j-2) .. L_j are now complete), found strip by strip:
//           extrema, refinement, orientations and descriptors at once.
// A strip leaves out the refinements that land on a pixel an earlier level
// already holds; after the section the strips' keypoints are merged in row
// order, keeping the first refinement of this level that lands on each pixel,
// which is the order a single thread would make them in. Every chunk writes
// only its own results, so the keypoints do not depend on the thread count.
// Octaves too small to be worth sharing run on the calling thread alone.
#include "sift_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sift_steps.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr int kMinOctaveSide = 2 * kBorder + 2;   // sides of 12 or less hold no octave
constexpr float kGreyScale = 255.0f;
// Octaves of fewer pixels run on the calling thread: a section of theirs takes
// about as long as waking the workers, and on a busy machine a woken worker
// may wait a scheduler slice for a processor, so sharing them could make a
// small picture slower than one thread does.
constexpr int kMinSharedOctavePixels = 131072;
// Storage for up to this many pixels, a 1920 x 1080 frame, is kept for smaller
// pictures; beyond it a smaller picture frees what it does not need, so that
// one large photograph does not hold hundreds of megabytes for the detector's
// whole life.
constexpr std::size_t kKeptPixels = std::size_t{1920} * 1088;
// Keypoints cluster, and a strip holding many of them costs far more than one
// holding none: narrow strips keep the last one to finish short.
constexpr int kKeypointStripPixels = 2048;

}  // namespace

// The keypoints one strip of rows of a level yields, before the merge.
struct SiftDetector::StripKeypoints {
    std::vector<ExtremumCandidate> candidates;
    std::vector<RefinedCandidate> refined;   // in candidate order
    std::vector<int> orientationCounts;      // of each refined candidate
    std::vector<float> orientations;         // all of them, in order
    std::vector<std::uint8_t> descriptors;   // kDescriptorLength bytes per orientation

    void clear()
    {
        candidates.clear();
        refined.clear();
        orientationCounts.clear();
        orientations.clear();
        descriptors.clear();
    }
};

// The level whose keypoints are being found, and the strips' results, kept
// between calls to avoid reallocating.
struct SiftDetector::LevelScratch {
    int level = 0;
    ImageView responses[3];   // L of the levels below, at and above
    GradientMap gradients;
    int firstRow = 0;
    int stripRows = 1;
    int stripCount = 0;
    std::vector<StripKeypoints> strips;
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

void SiftDetector::releaseLevels()
{
    base_.release();
    for (auto& g : gaussian_)
        g.release();
    for (auto& l : response_)
        l.release();
    for (auto& g : gradients_)
        g.release();
}

void SiftDetector::release()
{
    releaseLevels();
    occupancy_.release();
    std::vector<SiftKeypoint>().swap(keypoints_);
    std::vector<std::uint8_t>().swap(descriptors_);
    scratch_->strips.clear();
    scratch_->stripCount = 0;
    octaves_.clear();
    width_ = -1;
    height_ = -1;
}

std::size_t SiftDetector::workingBytes() const
{
    std::size_t bytes = sizeof(float) * base_.size() + occupancy_.size();
    for (const auto& g : gaussian_)
        bytes += sizeof(float) * g.size();
    for (const auto& l : response_)
        bytes += sizeof(float) * l.size();
    for (const auto& g : gradients_)
        bytes += sizeof(std::uint32_t) * g.size();
    return bytes;
}

void SiftDetector::reserveLevels(std::size_t pixels, std::size_t basePixels)
{
    bool fits = base_.size() >= basePixels && gaussian_[0].size() <= std::max(pixels, kKeptPixels);
    for (const auto& g : gaussian_)
        fits = fits && g.size() >= pixels;
    for (const auto& l : response_)
        fits = fits && l.size() >= pixels;
    for (const auto& g : gradients_)
        fits = fits && g.size() >= pixels;
    if (fits)
        return;
    // All of the old storage goes before any new is made, so that growing
    // never needs more memory than the new size alone.
    releaseLevels();
    base_.reserveUninitialised(basePixels);
    for (auto& g : gaussian_)
        g.reserveUninitialised(pixels);
    for (auto& l : response_)
        l.reserveUninitialised(pixels);
    for (auto& g : gradients_)
        g.reserveUninitialised(pixels);
}

void SiftDetector::init(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    keypoints_.clear();
    descriptors_.clear();
    scratch_->stripCount = 0;
    // A failed allocation leaves no size behind, so the next init tries again.
    width_ = -1;
    height_ = -1;
    settings_ = SiftSettings();
    octaves_ = octaveSizes(width, height);
    if (!octaves_.empty()) {
        auto pixelsOf = [](const OctaveSize& size) {
            return static_cast<std::size_t>(size.rows) * static_cast<std::size_t>(paddedColumns(size.columns));
        };
        reserveLevels(pixelsOf(octaves_[0]), octaves_.size() > 1 ? pixelsOf(octaves_[1]) : 0);
        const std::size_t pixels = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
        if (occupancy_.size() > std::max(pixels, kKeptPixels))
            occupancy_.release();
        occupancy_.reserveUninitialised(pixels);
    }
    width_ = width;
    height_ = height;
}

ImageView SiftDetector::floatView(AlignedArray<float>& buffer, const OctaveSize& size) const
{
    return {buffer.data(), size.rows, size.columns, paddedColumns(size.columns)};
}

WorkerPool* SiftDetector::poolFor(const OctaveSize& size)
{
    return static_cast<std::int64_t>(size.rows) * size.columns >= kMinSharedOctavePixels ? &pool_ : nullptr;
}

int SiftDetector::rowGrain(int columns) const
{
    return std::max(1, (kMinChunkPixels + columns - 1) / std::max(1, columns));
}

void SiftDetector::detectBytes(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height)
{
    detectScaled(nullptr, pixels, stride, width, height);
}

void SiftDetector::detect(FloatImage& image)
{
    detectScaled(&image, nullptr, 0, image.columns(), image.rows());
}

void SiftDetector::detectScaled(FloatImage* image, const std::uint8_t* bytes, std::ptrdiff_t stride, int columns,
                                int rows)
{
    init(columns, rows);
    keypoints_.clear();
    descriptors_.clear();
    // Brings rows [firstRow, endRow) of the picture to grey levels in to, whose
    // row 0 is firstRow: from the bytes when given, else in place.
    auto greyRows = [&](int firstRow, int endRow, const ImageView& to) {
        for (int r = firstRow; r < endRow; ++r) {
            float* row = to.row(r - firstRow);
            if (bytes != nullptr) {
                const std::uint8_t* from = bytes + r * stride;
                for (int c = 0; c < columns; ++c)
                    row[c] = static_cast<float>(from[c]) / kGreyScale;
            }
            for (int c = 0; c < columns; ++c)
                row[c] *= kGreyScale;
        }
    };
    if (octaves_.empty()) {
        if (image != nullptr)
            greyRows(0, rows, image->view());
        return;
    }

    // Each strip of the initial smoothing first brings its own rows to grey
    // levels. Bytes become floats in a buffer of one strip rather than in a
    // float copy of the whole picture: such a copy would only add to the memory
    // every detection streams through, which costs most when the caches have
    // just held other work.
    const ImageView base = floatView(gaussian_[0], octaves_[0]);
    initialFilter_.setSigma(std::sqrt(static_cast<double>(kInitialSigma) * kInitialSigma -
                                      static_cast<double>(kInputBlur) * kInputBlur));
    WorkerPool* pool = poolFor(octaves_[0]);
    ParallelSection section;
    constexpr int kStripRows = RecursiveGaussian::kRowsPerStrip;
    section.add(RecursiveGaussian::rowStripCount(rows), 1, [&](int begin, int end) {
        AlignedArray<float> strip;
        if (image == nullptr)
            strip.reserveUninitialised(static_cast<std::size_t>(kStripRows) * paddedColumns(columns));
        for (int s = begin; s < end; ++s) {
            const int firstRow = s * kStripRows;
            const int count = std::min(kStripRows, rows - firstRow);
            const ImageView source = image != nullptr
                                         ? ImageView{image->row(firstRow), count, columns, image->stride()}
                                         : ImageView{strip.data(), count, columns, paddedColumns(columns)};
            greyRows(firstRow, firstRow + count, source);
            initialFilter_.filterRowStrips(source, {base.row(firstRow), count, columns, base.stride}, 0, 1);
        }
    });
    section.run(pool);
    section.add(RecursiveGaussian::columnBlockCount(columns), 1,
                [&](int begin, int end) { initialFilter_.filterColumnBlocks(base, begin, end); });
    section.run(pool);

    for (int octave = 0; octave < octaveCount(); ++octave)
        detectOctave(octave);
}

void SiftDetector::detectOctave(int octave)
{
    const OctaveSize& size = octaves_[octave];
    const int rows = size.rows;
    const int columns = size.columns;
    const int grain = rowGrain(columns);
    WorkerPool* pool = poolFor(size);

    const float k = std::pow(2.0f, 1.0f / kScalesPerOctave);
    auto levelSigma = [&](int j) { return kInitialSigma * std::pow(k, static_cast<float>(j)); };
    auto gaussian = [&](int j) {
        return j == 0 && octave > 0 ? floatView(base_, size) : floatView(gaussian_[j % 2], size);
    };
    for (int j = 1; j <= kScalesPerOctave + 1; ++j)
        levelFilters_[j - 1].setSigma(levelSigma(j - 1) * std::sqrt(k * k - 1.0f));

    ParallelSection section;
    for (int j = 0; j <= kScalesPerOctave + 1; ++j) {
        const ImageView g = gaussian(j);
        const bool hasNext = j <= kScalesPerOctave;
        const ImageView next = hasNext ? gaussian(j + 1) : ImageView{};
        const RecursiveGaussian& filter = levelFilters_[hasNext ? j : 0];

        // First section: everything that reads G_j.
        if (hasNext)
            section.add(RecursiveGaussian::rowStripCount(rows), 1,
                        [&](int begin, int end) { filter.filterRowStrips(g, next, begin, end); });
        const ImageView l = floatView(response_[j % 3], size);
        const float sigma = levelSigma(j);
        std::uint32_t* words = j >= 1 && j <= kScalesPerOctave ? gradients_[j % 2].data() : nullptr;
        section.add(rows, grain, [&](int begin, int end) {
            laplacianRows(g, l, sigma * sigma, begin, end);
            if (words != nullptr)
                buildGradientRows(g, words, begin, end);
        });
        if (j == 0) {
            section.add(rows, grain, [&](int begin, int end) {
                std::memset(occupancy_.data() + static_cast<std::size_t>(begin) * columns, 0,
                            static_cast<std::size_t>(end - begin) * columns);
            });
        }
        ImageView nextBase;
        if (j == kScalesPerOctave && octave + 1 < octaveCount()) {
            // This octave's base, if it lives there, is no longer read.
            nextBase = floatView(base_, octaves_[octave + 1]);
            section.add(nextBase.rows, rowGrain(nextBase.columns), [&](int begin, int end) {
                for (int r = begin; r < end; ++r) {
                    const float* from = g.row(2 * r);
                    float* to = nextBase.row(r);
                    for (int c = 0; c < nextBase.columns; ++c)
                        to[c] = from[2 * c];
                }
            });
        }
        section.run(pool);

        // Second section: the keypoints of level j - 1 first (their strips differ
        // most in cost), then the column pass of G_(j+1).
        const int level = j - 1;
        const bool findsKeypoints = level >= 1 && level <= kScalesPerOctave;
        if (findsKeypoints)
            addLevelKeypoints(section, octave, level);
        if (hasNext)
            section.add(RecursiveGaussian::columnBlockCount(columns), 1,
                        [&](int begin, int end) { filter.filterColumnBlocks(next, begin, end); });
        section.run(pool);
        if (findsKeypoints)
            mergeLevel(octave);
    }
}

void SiftDetector::addLevelKeypoints(ParallelSection& section, int octave, int level)
{
    const OctaveSize& size = octaves_[octave];
    LevelScratch& s = *scratch_;
    s.level = level;
    for (int i = 0; i < 3; ++i)
        s.responses[i] = floatView(response_[(level - 1 + i) % 3], size);
    s.gradients = GradientMap{gradients_[level % 2].data(), size.rows, size.columns, paddedColumns(size.columns)};
    s.firstRow = kBorder;
    const int searchedRows = size.rows - 2 * kBorder;
    s.stripRows = std::max(1, kKeypointStripPixels / std::max(1, size.columns));
    s.stripCount = searchedRows > 0 ? ParallelSection::chunkCount(searchedRows, s.stripRows) : 0;
    if (static_cast<int>(s.strips.size()) < s.stripCount)
        s.strips.resize(static_cast<std::size_t>(s.stripCount));

    const float threshold = kExtremumThresholdFactor * settings_.contrastThreshold / kScalesPerOctave;
    const float contrastThreshold = settings_.contrastThreshold;
    const int columns = size.columns;
    section.add(searchedRows, s.stripRows, [this, &s, threshold, contrastThreshold, columns](int begin, int end) {
        StripKeypoints& out = s.strips[static_cast<std::size_t>(begin / s.stripRows)];
        out.clear();
        findExtrema(s.responses, s.firstRow + begin, s.firstRow + end, threshold, kEdgeRatio, out.candidates);
        float orientations[kOrientationBins];
        for (const ExtremumCandidate& candidate : out.candidates) {
            RefinedCandidate c;
            if (!refineExtremum(s.responses, s.level, candidate, contrastThreshold, &c))
                continue;
            // The occupancy map changes only between sections: what it holds now
            // is the earlier levels' pixels, which keep this refinement out anyway.
            if (occupancy_[static_cast<std::size_t>(c.row) * columns + c.column])
                continue;
            const int count = findOrientations(s.gradients, c.y, c.x, c.sigma, orientations);
            out.refined.push_back(c);
            out.orientationCounts.push_back(count);
            for (int o = 0; o < count; ++o) {
                out.orientations.push_back(orientations[o]);
                const std::size_t at = out.descriptors.size();
                out.descriptors.resize(at + kDescriptorLength);
                computeDescriptor(s.gradients, c.y, c.x, c.sigma, orientations[o], orientationCode(orientations[o]),
                                  out.descriptors.data() + at);
            }
        }
    });
}

void SiftDetector::mergeLevel(int octave)
{
    // Each pixel of the octave yields keypoints once, from the first refinement
    // that lands on it; one keypoint per orientation, in candidate then
    // orientation order.
    LevelScratch& s = *scratch_;
    const int columns = octaves_[octave].columns;
    const float octaveFactor = static_cast<float>(1 << octave);
    for (int strip = 0; strip < s.stripCount; ++strip) {
        const StripKeypoints& found = s.strips[static_cast<std::size_t>(strip)];
        std::size_t orientation = 0;
        for (std::size_t i = 0; i < found.refined.size(); ++i) {
            const RefinedCandidate& c = found.refined[i];
            const int count = found.orientationCounts[i];
            std::uint8_t& occupied = occupancy_[static_cast<std::size_t>(c.row) * columns + c.column];
            if (occupied) {
                orientation += static_cast<std::size_t>(count);
                continue;
            }
            occupied = 1;
            for (int o = 0; o < count; ++o, ++orientation) {
                SiftKeypoint keypoint;
                keypoint.y = octaveFactor * c.y;
                keypoint.x = octaveFactor * c.x;
                keypoint.scale = octaveFactor * c.sigma;
                keypoint.orientation = found.orientations[orientation];
                keypoint.orientationCode = orientationCode(keypoint.orientation);
                keypoints_.push_back(keypoint);
                const std::uint8_t* descriptor = found.descriptors.data() + orientation * kDescriptorLength;
                descriptors_.insert(descriptors_.end(), descriptor, descriptor + kDescriptorLength);
            }
        }
    }
}

}  // namespace tarvex::Lumidor::SIFT
