// What each added model costs a recognition when it is not in the picture,
// and the frame rate of a stream searched for twenty models.
//
// Models are distinct regions (200 x 160) of the sample pictures; the frame
// is the first picture of vtest.avi brought to 640 x 480, which shows none of
// them. Everything runs on one thread, and times are the processor time the
// process spends (so that other work on a shared machine does not count).
//
//   model_count_bench --models N [--reps R]   median time of one recognition
//                                             with N models
//   model_count_bench --stream [--frames F]   frames per second of 640 x 480
//                                             frames of vtest.avi, 20 models
//   model_count_bench [--against OTHER] [--rounds K]
//       runs the above for 1, 100, 300 and 1000 models and the stream, as
//       child processes, OTHER (another build of this program) and this one
//       taking turns in every round; prints the medians side by side and the
//       cost per model: the slope of the least-squares line through the four
//       medians.
//
// It uses the engine's flat interface (and the extractor's thread count)
// only, so that an older build of the engine can be measured by the same
// program: build it in a worktree of that commit (this file in its bench
// folder, with the engine/src include line bench/CMakeLists.txt gives it
// here) and pass that build with --against.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "QVEngine.h"
#include "TxImages.h"
#include "engine/engine_record.h"

namespace {

constexpr int kModelCounts[] = {1, 100, 300, 1000};
constexpr int kStreamModels = 20;
constexpr double kThreshold = 30000.0;
const cv::Size kFrameSize(640, 480);
const cv::Size kRegionSize(200, 160);
constexpr int kRegionStep = 120;

std::string samplePath(const std::string& name)
{
    return std::string(TX_TEST_DATA_DIR) + "/" + name;
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

TxImage* imageOf(const cv::Mat& bgr)
{
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    TxImage* image = nullptr;
    TxImageCreateFromData(txpfRgb, static_cast<uint32_t>(rgb.cols), static_cast<uint32_t>(rgb.rows), 0, 0.0f, 0.0f,
                          static_cast<int32_t>(rgb.step), rgb.data, &image);
    return image;
}

// One thread: the measure is the work, not how it spreads.
void useOneThread()
{
    cv::setNumThreads(1);
}

double processorMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::vector<cv::Mat> videoFrames(int count)
{
    std::vector<cv::Mat> frames;
    cv::VideoCapture video(samplePath("vtest.avi"));
    for (cv::Mat frame; static_cast<int>(frames.size()) < count && video.read(frame);) {
        cv::Mat scaled;
        cv::resize(frame, scaled, kFrameSize, 0, 0, cv::INTER_AREA);
        frames.push_back(scaled);
    }
    return frames;
}

// An engine with count distinct models: regions of the sample pictures, in
// name order, row by row; regions too plain to learn are passed over.
struct Engine {
    HEngine engine = nullptr;
    std::vector<HModel> models;

    explicit Engine(int count)
    {
        QVEngineCreate(&engine);
        engine->siftExtractor.SetThreadCount(1);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(TX_TEST_DATA_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".jpg" || ext == ".png")
                names.push_back(entry.path().string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const cv::Mat picture = cv::imread(name, cv::IMREAD_COLOR);
            for (int y = 0; y + kRegionSize.height <= picture.rows; y += kRegionStep)
                for (int x = 0; x + kRegionSize.width <= picture.cols; x += kRegionStep) {
                    if (static_cast<int>(models.size()) == count)
                        return;
                    add(picture(cv::Rect(cv::Point(x, y), kRegionSize)));
                }
        }
    }
    ~Engine()
    {
        QVEngineFree(engine);
        for (HModel model : models)
            QVModelFree(model);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void add(const cv::Mat& region)
    {
        HModel model = nullptr;
        QVModelCreate(engine, &model);
        TxImage* image = imageOf(region);
        int refId = 0;
        const bool learnt = QVLrnAddImage(engine, model, image, &refId) == TX_OK;
        TxImageFree(image);
        if (learnt && QVRecAddModel(engine, model, static_cast<int>(models.size()) + 1) == TX_OK)
            models.push_back(model);
        else
            QVModelFree(model);
    }

    double recognize(TxImage* frame) const
    {
        int recognized = 0;
        const double start = processorMilliseconds();
        QVRecRecognize(engine, frame, kThreshold, &recognized);
        return processorMilliseconds() - start;
    }
};

int timeModels(int count, int reps)
{
    const std::vector<cv::Mat> frames = videoFrames(1);
    if (frames.empty())
        return 1;
    Engine engine(count);
    TxImage* frame = imageOf(frames[0]);
    engine.recognize(frame);
    std::vector<double> times;
    for (int i = 0; i < reps; ++i)
        times.push_back(engine.recognize(frame));
    TxImageFree(frame);
    std::printf("%zu %.3f\n", engine.models.size(), medianOf(times));
    return 0;
}

int timeStream(int count)
{
    const std::vector<cv::Mat> frames = videoFrames(count);
    if (frames.empty())
        return 1;
    Engine engine(kStreamModels);
    std::vector<TxImage*> images;
    for (const cv::Mat& f : frames)
        images.push_back(imageOf(f));
    engine.recognize(images[0]);
    double total = 0.0;
    for (TxImage* image : images)
        total += engine.recognize(image);
    for (TxImage* image : images)
        TxImageFree(image);
    std::printf("%zu %.3f\n", engine.models.size(), 1000.0 * static_cast<double>(images.size()) / total);
    return 0;
}

// Runs a child (program with arguments) and reads the two numbers it prints.
bool runChild(const std::string& command, double* first, double* second)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    return pipe && std::fscanf(pipe.get(), "%lf %lf", first, second) == 2;
}

// The slope of the least-squares line through (x, y).
double slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int compare(const std::string& self, const std::string& other, int rounds, int reps, int frames)
{
    std::vector<std::string> programs = {self};
    if (!other.empty())
        programs.insert(programs.begin(), other);
    const size_t sides = programs.size(), counts = std::size(kModelCounts);
    // times[side][count] over the rounds; fps[side] likewise.
    std::vector<std::vector<std::vector<double>>> times(sides, std::vector<std::vector<double>>(counts));
    std::vector<std::vector<double>> fps(sides);
    std::vector<double> learnt(counts, 0.0);
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < counts; ++c)
            for (size_t s = 0; s < sides; ++s) {
                double models = 0, ms = 0;
                const std::string command =
                    programs[s] + " --models " + std::to_string(kModelCounts[c]) + " --reps " + std::to_string(reps);
                if (!runChild(command, &models, &ms)) {
                    std::fprintf(stderr, "failed: %s\n", command.c_str());
                    return 1;
                }
                learnt[c] = models;
                times[s][c].push_back(ms);
            }
        for (size_t s = 0; s < sides; ++s) {
            double models = 0, rate = 0;
            if (!runChild(programs[s] + " --stream --frames " + std::to_string(frames), &models, &rate))
                return 1;
            fps[s].push_back(rate);
        }
    }
    std::printf("one recognition of one 640 x 480 frame, one thread, processor time, median of %d rounds x %d runs "
                "(ms)\n",
                rounds, reps);
    if (sides == 2)
        std::printf("other: %s\nthis:  %s\n", programs[0].c_str(), programs[1].c_str());
    std::printf("%8s", "models");
    if (sides == 2)
        std::printf(" %14s", "other");
    std::printf(" %14s%s", "this", sides == 2 ? "   ratio\n" : "\n");
    std::vector<double> x;
    std::vector<std::vector<double>> y(sides);
    for (size_t c = 0; c < counts; ++c) {
        x.push_back(learnt[c]);
        std::printf("%8.0f", learnt[c]);
        for (size_t s = 0; s < sides; ++s) {
            y[s].push_back(medianOf(times[s][c]));
            std::printf(" %14.2f", y[s].back());
        }
        if (sides == 2)
            std::printf(" %7.2fx", y[1].back() / y[0].back());
        std::printf("\n");
    }
    std::printf("%8s", "ms/model");
    for (size_t s = 0; s < sides; ++s)
        std::printf(" %14.4f", slope(x, y[s]));
    if (sides == 2)
        std::printf(" %7.2fx", slope(x, y[1]) / slope(x, y[0]));
    std::printf("\n%8s", "fps");
    for (size_t s = 0; s < sides; ++s)
        std::printf(" %14.1f", medianOf(fps[s]));
    if (sides == 2)
        std::printf(" %7.2fx", medianOf(fps[1]) / medianOf(fps[0]));
    std::printf("   (%d frames of vtest.avi at 640 x 480, %d models, frames per processor second)\n", frames,
                kStreamModels);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::filesystem::exists(samplePath("vtest.avi"))) {
        std::fprintf(stderr, "sample pictures missing\n");
        return 1;
    }
    int models = 0, reps = 7, rounds = 3, frames = 60;
    bool stream = false;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "0";
        if (a == "--models")
            models = std::atoi(value), ++i;
        else if (a == "--reps")
            reps = std::atoi(value), ++i;
        else if (a == "--rounds")
            rounds = std::atoi(value), ++i;
        else if (a == "--frames")
            frames = std::atoi(value), ++i;
        else if (a == "--against")
            other = value, ++i;
        else if (a == "--stream")
            stream = true;
    }
    if (models > 0 || stream) {
        useOneThread();
        return stream ? timeStream(frames) : timeModels(models, reps);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return compare(self, other, rounds, reps, frames);
}
