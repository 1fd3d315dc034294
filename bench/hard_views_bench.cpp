// Recognition of hard views, ours beside OpenCV's pipeline in one run.
//
// Every scene of the seeded hard set (tx_test/hard_scenes.h) is searched for
// its one learnt object by our engine (speed high, transform Auto, one
// thread) and by the reference pipeline (OpenCV SIFT, ratio test, RANSAC, one
// thread). An answer is right when the object's corners lie within
// kRightLimit pixels (mean) of the truth; any other answer is wrong, and every
// answer in a scene without the object is a false positive. Printed: per
// difficulty, what each side found; the wrong answers; the mean corner error;
// the median time per scene, of the first recognition after learning (our
// extractor then makes its storage for the scene's size) and of a repeated one
// (as for the frames of a camera or a video). Then ours against the plain
// rule, matches taken unverified (every best record reaching the threshold a
// result, the automatic transform choice), at speed high and low, transform
// Auto and Affine, thresholds 30,000 and 40,000: per setup, a table of
// outcomes (plain rule -> ours), the scenes that changed, and the corner
// error where both are right (HARD_VIEWS_NO_TRANSITIONS=1 leaves this out).
// Under Affine every answer is a similarity and is judged against the
// least-squares similarity of the true corners.
// HARD_VIEWS_SCENES=3,57 runs those scenes alone; HARD_VIEWS_LOW_SPEED=1 runs
// the first comparison at speed low.
// HARD_VIEWS_DUMP=<folder> also writes every scene with the truth (green),
// ours (red) and the pipeline's (blue) outlines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "QVEngine.hpp"
#include "engine/engine_record.h"
#include "matching_detail_list.h"
#include "model/model.h"
#include "tx_test/hard_scenes.h"
#include "tx_test/mat_images.h"
#include "tx_test/statistics.h"

namespace {

using tx::test::HardScene;
using tx::test::median;

constexpr double kRightLimit = 10.0;
constexpr double kThresholds[2] = {40000.0, 30000.0};

struct Answer {
    std::string why;  // with HARD_VIEWS_VERBOSE: pair counts behind the answer
    bool reported = false;
    double score = 0.0;
    double error = 0.0;
    double similarityError = 0.0;  // from the best similarity to the truth
    cv::Matx33d toScene = cv::Matx33d::eye();
    double ms = 0.0;      // a repeated recognition of the scene
    double coldMs = 0.0;  // the first one, right after learning
    double extractMs = 0.0;
    int transformType = 0;
};

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Whether the model point lands within 4 pixels of the probe point under the truth.
bool rightPair(const HardScene& s, float mx, float my, float px, float py)
{
    const cv::Vec3d p = s.truth * cv::Vec3d(mx, my, 1.0);
    return std::hypot(p[0] / p[2] - px, p[1] / p[2] - py) < 4.0;
}

// The nearest and second nearest of set's descriptors to one descriptor.
struct TwoNearest {
    int index = -1;
    double first = 1e18, second = 1e18;
};

TwoNearest twoNearest(const uint8_t* descriptor, const tarvex::Lumidor::SIFT::FtrTemplateSIFT& set)
{
    TwoNearest n;
    for (int k = 0; k < set.KeypointCount(); ++k) {
        double sum = 0;
        for (int j = 0; j < set.DescriptorLength(); ++j) {
            const double diff = double(descriptor[j]) - set.Descriptor(k)[j];
            sum += diff * diff;
        }
        if (sum < n.first) {
            n.second = n.first;
            n.first = sum;
            n.index = k;
        } else if (sum < n.second) {
            n.second = sum;
        }
    }
    return n;
}

bool passesRatio(const TwoNearest& n)
{
    return n.index >= 0 && std::sqrt(n.first) < 0.75 * std::sqrt(n.second);
}

// Of the probe's nearest neighbours among the model's keypoints: how many are
// right, how many pass the 0.75 ratio test and how many of those are right;
// the same the other way round (as the reference pipeline pairs); and of each
// match record: score, right pairs / pairs, verdict.
std::string pairCounts(const HardScene& s, const QVEngine& engine)
{
    using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
    const FtrTemplateSIFT& probe = engine.probeTemplate;
    const FtrTemplateSIFT& model = *engine.models[0]->items[0]->sift;
    int nnRight = 0, ratio = 0, ratioRight = 0, reverse = 0, reverseRight = 0;
    for (int i = 0; i < probe.KeypointCount(); ++i) {
        const TwoNearest n = twoNearest(probe.Descriptor(i), model);
        if (n.index < 0)
            continue;
        const bool right = rightPair(s, model.X()[n.index], model.Y()[n.index], probe.X()[i], probe.Y()[i]);
        nnRight += right;
        if (passesRatio(n)) {
            ++ratio;
            ratioRight += right;
        }
    }
    for (int k = 0; k < model.KeypointCount(); ++k) {
        const TwoNearest n = twoNearest(model.Descriptor(k), probe);
        if (passesRatio(n)) {
            ++reverse;
            reverseRight += rightPair(s, model.X()[k], model.Y()[k], probe.X()[n.index], probe.Y()[n.index]);
        }
    }
    char text[200];
    std::snprintf(text, sizeof text, "kp %d/%d nn %d ratio %d/%d reverse %d/%d records", probe.KeypointCount(),
                  model.KeypointCount(), nnRight, ratioRight, ratio, reverseRight, reverse);
    std::string why = text;
    const auto& details = engine.detailLists[0]->Item(0);
    const std::vector<unsigned>& sound = engine.detailLists[0]->Sound(0);
    for (int r = 0; r < details.Count(); ++r) {
        const auto& record = details.Record(r);
        int right = 0;
        for (const auto& pair : record.pairs)
            right += rightPair(s, model.X()[pair.referenceIndex], model.Y()[pair.referenceIndex],
                               probe.X()[pair.probeIndex], probe.Y()[pair.probeIndex]);
        std::snprintf(text, sizeof text, " %.0f:%d/%d:%u", record.score, right, record.pairs.count,
                      static_cast<size_t>(r) < sound.size() ? sound[static_cast<size_t>(r)] : 9u);
        why += text;
    }
    return why;
}

// How ours is run: speed, transform setting, threshold, and whether matches
// are verified (off: the plain rule, every best record reaching the
// threshold is a result, the reference the verification is measured against).
struct Setup {
    int speed = qvrsHigh;
    int transformType = qvttAuto;
    double threshold = kThresholds[1];
    bool verify = true;
    bool timed = true;  // also time a repeated recognition and the extraction alone
};

// Ours at the lower threshold unless told otherwise; a higher threshold keeps
// the answers whose score reaches it.
Answer ours(const HardScene& s, const Setup& setup = {})
{
    Answer a;
    // One engine for all scenes, as the programs keep one.
    static tx::EnginePtr engine = [] {
        HEngine raw = nullptr;
        QVEngineCreate(&raw);
        raw->siftExtractor.SetThreadCount(1);
        return tx::EnginePtr(raw);
    }();
    int speed = setup.speed, transformType = setup.transformType;
    QVEngineSetParameter(engine.get(), QV_REC_SPEED, &speed);
    QVEngineSetParameter(engine.get(), QV_REC_TRANSFORM_TYPE, &transformType);
    engine->verifyMatches = setup.verify;
    HModel rawModel = nullptr;
    QVModelCreate(engine.get(), &rawModel);
    tx::ModelPtr model(rawModel);
    tx::ImagePtr learnt = tx::test::toTxImage(s.object);
    int refId = 0;
    QVLrnAddImage(engine.get(), model.get(), learnt.get(), &refId);
    if (QVRecAddModel(engine.get(), model.get(), 1) != TX_OK)
        return a;
    tx::ImagePtr scene = tx::test::toTxImage(s.scene);
    int recognized = 0;
    a.coldMs = millisecondsOf([&] { QVRecRecognize(engine.get(), scene.get(), setup.threshold, &recognized); });
    // Again, as every frame after the first of a camera or a video: the
    // extractor's storage is made for the scene's size now, not the learnt
    // picture's.
    if (setup.timed)
        a.ms = millisecondsOf([&] { QVRecRecognize(engine.get(), scene.get(), setup.threshold, &recognized); });
    if (setup.timed) {
        // The share of that spent on the probe's features alone.
        tarvex::Lumidor::SIFT::FtrTemplateSIFT probe;
        tarvex::Lumidor::ImageMedia media(scene.get());
        int extracted = 0;
        a.extractMs = millisecondsOf([&] { engine->siftExtractor.Extract(&media, &probe, &extracted); });
    }
    int count = 0;
    QVRecGetDetailsCount(engine.get(), &count);
    for (int i = 0; i < count; ++i) {
        HRecognitionDetails details = nullptr;
        QVRecGetDetails(engine.get(), i, &details);
        double score = 0.0, m[9] = {};
        QVRecDetailsGetScore(details, &score);
        QVRecDetailsGetInverseTransMat(details, m);
        QVRecDetailsGetTransformType(details, &a.transformType);
        if (!a.reported || score > a.score) {
            a.reported = true;
            a.score = score;
            a.toScene = cv::Matx33d(m);
        }
    }
    if (std::getenv("HARD_VIEWS_VERBOSE") != nullptr && !engine->probeTemplate.IsEmpty())
        a.why = pairCounts(s, *engine);
    QVRecRemoveAllModels(engine.get());
    if (a.reported) {
        a.error = tx::test::meanCornerError(s.object.size(), a.toScene, s.truth);
        a.similarityError = tx::test::meanCornerError(s.object.size(), a.toScene,
                                                      tx::test::truthSimilarity(s.object.size(), s.truth));
    }
    return a;
}

Answer pipeline(const HardScene& s, tx::test::ReferencePipeline& reference)
{
    Answer a;
    const auto object = reference.describe(s.object);
    tx::test::PipelineResult r;
    a.coldMs = millisecondsOf([&] { r = reference.find(object, reference.describe(s.scene)); });
    a.ms = millisecondsOf([&] { r = reference.find(object, reference.describe(s.scene)); });
    a.reported = r.found;
    a.score = r.inliers;
    a.why = "ratio " + std::to_string(r.ratioPairs) + " inliers " + std::to_string(r.inliers);
    a.toScene = r.toScene;
    if (a.reported)
        a.error = tx::test::meanCornerError(s.object.size(), a.toScene, s.truth);
    return a;
}

// A difficulty a scene has, for the per-difficulty table.
struct Difficulty {
    const char* name;
    std::function<bool(const HardScene&)> has;
};

const std::vector<Difficulty>& difficulties()
{
    static const std::vector<Difficulty> list = {
        {"all", [](const HardScene&) { return true; }},
        {"scale < 0.6", [](const HardScene& s) { return s.scale < 0.6; }},
        {"scale > 1.4", [](const HardScene& s) { return s.scale > 1.4; }},
        {"tilt > 35", [](const HardScene& s) { return s.tiltDegrees > 35.0; }},
        {"occluded", [](const HardScene& s) { return s.occluded; }},
        {"jpeg q < 45", [](const HardScene& s) { return s.jpegQuality < 45; }},
        {"blur > 0.8", [](const HardScene& s) { return s.blurSigma > 0.8; }},
    };
    return list;
}

struct Tally {
    int scenes = 0, right = 0, wrong = 0;
    double errorSum = 0.0;
    void add(const Answer& a, bool positive, double threshold)
    {
        ++scenes;
        if (!a.reported || a.score < threshold)
            return;
        if (positive && a.error <= kRightLimit) {
            ++right;
            errorSum += a.error;
        } else {
            ++wrong;
        }
    }
};

// What an answer was: right, wrong or missed in a scene with the object;
// a false positive or nothing in one without.
enum Outcome { kRight, kWrong, kMiss, kFalsePositive, kNothing };

// Under the affine setting every answer is a similarity, right when it lies
// within the limit of the best similarity to the truth.
Outcome outcomeOf(const HardScene& s, const Answer& a, bool similarity)
{
    if (!s.positive)
        return a.reported ? kFalsePositive : kNothing;
    if (!a.reported)
        return kMiss;
    return (similarity ? a.similarityError : a.error) <= kRightLimit ? kRight : kWrong;
}

// Ours against the plain rule on every scene, for one setup: a table of
// outcomes (plain rule -> ours), the scenes that changed, and where both
// found the object, the mean corner error of each and the scenes where ours
// is farther from the truth.
void printTransitions(const std::vector<HardScene>& scenes, Setup setup)
{
    setup.timed = false;
    std::vector<Outcome> before, after;
    std::vector<double> errorBefore, errorAfter;
    for (const HardScene& s : scenes) {
        setup.verify = false;
        const Answer plain = ours(s, setup);
        setup.verify = true;
        const Answer verified = ours(s, setup);
        const bool similarity = setup.transformType == qvttAffine;
        before.push_back(outcomeOf(s, plain, similarity));
        after.push_back(outcomeOf(s, verified, similarity));
        errorBefore.push_back(similarity ? plain.similarityError : plain.error);
        errorAfter.push_back(similarity ? verified.similarityError : verified.error);
    }
    const char* names[] = {"right", "wrong", "miss", "false positive", "nothing"};
    std::printf("\nspeed %s, %s, threshold %.0f: plain rule (rows) -> ours (columns)\n",
                setup.speed == qvrsLow ? "low" : "high", setup.transformType == qvttAffine ? "Affine" : "Auto",
                setup.threshold);
    std::printf("%-8s %6s %6s %6s\n", "", names[kRight], names[kWrong], names[kMiss]);
    for (int from : {kRight, kWrong, kMiss}) {
        int counts[3] = {};
        for (size_t i = 0; i < scenes.size(); ++i)
            if (before[i] == from)
                ++counts[after[i]];
        std::printf("%-8s %6d %6d %6d\n", names[from], counts[0], counts[1], counts[2]);
    }
    int plainFalse = 0, oursFalse = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        plainFalse += before[i] == kFalsePositive;
        oursFalse += after[i] == kFalsePositive;
    }
    std::printf("false positives in %d scenes without the object: plain rule %d, ours %d\n",
                static_cast<int>(std::count_if(scenes.begin(), scenes.end(), [](const HardScene& s) { return !s.positive; })),
                plainFalse, oursFalse);
    for (int from : {kRight, kWrong, kMiss})
        for (int to : {kRight, kWrong, kMiss}) {
            if (from == to)
                continue;
            std::string list;
            for (size_t i = 0; i < scenes.size(); ++i)
                if (before[i] == from && after[i] == to)
                    list += " " + std::to_string(scenes[i].index);
            if (!list.empty())
                std::printf("%s -> %s:%s\n", names[from], names[to], list.c_str());
        }
    int both = 0;
    double sumBefore = 0.0, sumAfter = 0.0;
    std::string farther;
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (before[i] != kRight || after[i] != kRight)
            continue;
        ++both;
        sumBefore += errorBefore[i];
        sumAfter += errorAfter[i];
        if (errorAfter[i] > errorBefore[i] + 0.05) {
            char text[64];
            std::snprintf(text, sizeof text, " %d (%.1f -> %.1f)", scenes[i].index, errorBefore[i], errorAfter[i]);
            farther += text;
        }
    }
    std::printf("right on both sides: %d scenes, mean corner error plain rule %.2f px, ours %.2f px\n", both,
                both ? sumBefore / both : 0.0, both ? sumAfter / both : 0.0);
    if (!farther.empty())
        std::printf("ours farther from the truth (by more than 0.05 px):%s\n", farther.c_str());
}

void dump(const std::string& folder, const HardScene& s, const Answer& o, const Answer& p)
{
    cv::Mat shown = s.scene.clone();
    auto draw = [&](const cv::Matx33d& h, cv::Scalar colour) {
        const auto c = tx::test::cornersOf(s.object.size(), h);
        for (size_t i = 0; i < 4; ++i)
            cv::line(shown, c[i], c[(i + 1) % 4], colour, 2);
    };
    draw(s.truth, {0, 255, 0});
    if (o.reported)
        draw(o.toScene, {0, 0, 255});
    if (p.reported)
        draw(p.toScene, {255, 0, 0});
    char name[64];
    std::snprintf(name, sizeof name, "/scene%02d.png", s.index);
    cv::imwrite(folder + name, shown);
    cv::imwrite(folder + "/object" + std::to_string(s.index) + ".png", s.object);
}

}  // namespace

int main()
{
    cv::setNumThreads(1);
    std::vector<HardScene> scenes = tx::test::makeHardScenes(96, 24);
    if (const char* only = std::getenv("HARD_VIEWS_SCENES")) {
        std::vector<HardScene> chosen;
        const std::string list = std::string(",") + only + ",";
        for (const HardScene& s : scenes)
            if (list.find("," + std::to_string(s.index) + ",") != std::string::npos)
                chosen.push_back(s);
        scenes = std::move(chosen);
    }
    if (scenes.empty()) {
        std::fprintf(stderr, "sample pictures missing\n");
        return 1;
    }
    const char* dumpFolder = std::getenv("HARD_VIEWS_DUMP");
    tx::test::ReferencePipeline reference;
    std::vector<Answer> oursAnswers, pipelineAnswers;
    std::printf("scene pos scale  rot  tilt blur gamma occl  q | ours: score      err   ms type | pipeline: inl    err    ms\n");
    // Each side runs over all scenes on its own, so that neither works from
    // caches the other has just filled with its own storage.
    Setup main;
    if (std::getenv("HARD_VIEWS_LOW_SPEED") != nullptr)
        main.speed = qvrsLow;
    for (const HardScene& s : scenes)
        oursAnswers.push_back(ours(s, main));
    if (std::getenv("HARD_VIEWS_NO_TRANSITIONS") == nullptr) {
        std::printf("\nOurs against the plain rule (matches taken unverified, every best record reaching the threshold a "
                    "result, the automatic transform choice); right = corners within %.0f px mean\n",
                    kRightLimit);
        for (int speed : {qvrsHigh, qvrsLow})
            for (int transformType : {qvttAuto, qvttAffine})
                for (double threshold : {kThresholds[1], kThresholds[0]})
                    printTransitions(scenes, {speed, transformType, threshold, true, false});
        std::printf("\n");
    }
    for (const HardScene& s : scenes)
        pipelineAnswers.push_back(pipeline(s, reference));
    for (size_t i = 0; i < scenes.size(); ++i) {
        const HardScene& s = scenes[i];
        const Answer &o = oursAnswers[i], &p = pipelineAnswers[i];
        std::printf("%5d %3d %5.2f %4.0f %5.1f %4.2f %5.2f %4d %3d | %11.0f %8.1f %5.1f %d | %13.0f %6.1f %5.1f\n", s.index,
                    s.positive, s.scale, s.rotationDegrees, s.tiltDegrees, s.blurSigma, s.gamma, s.occluded,
                    s.jpegQuality, o.reported ? o.score : 0.0, o.reported ? o.error : -1.0, o.ms, o.transformType,
                    p.reported ? p.score : 0.0, p.reported ? p.error : -1.0, p.ms);
        if (!o.why.empty())
            std::printf("      ours %s | pipeline %s\n", o.why.c_str(), p.why.c_str());
        if (dumpFolder != nullptr)
            dump(dumpFolder, s, o, p);
    }

    for (double threshold : kThresholds) {
        std::printf("\nours at threshold %.0f | pipeline (>= 10 inliers); right = corners within %.0f px mean\n",
                    threshold, kRightLimit);
        std::printf("%-12s %6s | %5s %5s %8s | %5s %5s %8s\n", "difficulty", "scenes", "right", "wrong", "mean err",
                    "right", "wrong", "mean err");
        for (const Difficulty& d : difficulties()) {
            Tally ourTally, pipelineTally;
            for (size_t i = 0; i < scenes.size(); ++i) {
                if (!scenes[i].positive || !d.has(scenes[i]))
                    continue;
                ourTally.add(oursAnswers[i], true, threshold);
                pipelineTally.add(pipelineAnswers[i], true, 10.0);
            }
            std::printf("%-12s %6d | %5d %5d %8.2f | %5d %5d %8.2f\n", d.name, ourTally.scenes, ourTally.right,
                        ourTally.wrong, ourTally.right ? ourTally.errorSum / ourTally.right : 0.0,
                        pipelineTally.right, pipelineTally.wrong,
                        pipelineTally.right ? pipelineTally.errorSum / pipelineTally.right : 0.0);
        }
        Tally ourNegatives, pipelineNegatives;
        for (size_t i = 0; i < scenes.size(); ++i)
            if (!scenes[i].positive) {
                ourNegatives.add(oursAnswers[i], false, threshold);
                pipelineNegatives.add(pipelineAnswers[i], false, 10.0);
            }
        std::printf("%-12s %6d | %5s %5d %8s | %5s %5d\n", "no object", ourNegatives.scenes, "", ourNegatives.wrong, "",
                    "", pipelineNegatives.wrong);
    }
    std::vector<double> ourTimes, pipelineTimes, ourColdTimes, pipelineColdTimes, ourColdExtra;
    for (size_t i = 0; i < scenes.size(); ++i) {
        ourTimes.push_back(oursAnswers[i].ms);
        pipelineTimes.push_back(pipelineAnswers[i].ms);
        ourColdTimes.push_back(oursAnswers[i].coldMs);
        pipelineColdTimes.push_back(pipelineAnswers[i].coldMs);
        ourColdExtra.push_back(oursAnswers[i].coldMs - oursAnswers[i].ms);
    }
    std::printf("\nmedian time of the first recognition after learning, one thread: ours %.1f ms, pipeline %.1f ms "
                "(%.2fx)",
                median(ourColdTimes), median(pipelineColdTimes), median(ourColdTimes) / median(pipelineColdTimes));
    // Steadier than the difference of the medians on a busy machine.
    std::printf("\nmedian extra time of our first recognition over a repeated one, scene by scene: %.1f ms",
                median(ourColdExtra));
    std::vector<double> extractTimes;
    for (const Answer& a : oursAnswers)
        extractTimes.push_back(a.extractMs);
    const double ourMedian = median(ourTimes), pipelineMedian = median(pipelineTimes);
    std::printf("\nmedian time of our probe extraction alone: %.1f ms\n", median(extractTimes));
    std::printf("\nmedian time per scene repeated, one thread: ours %.1f ms, pipeline %.1f ms (%.2fx)\n", ourMedian,
                pipelineMedian, ourMedian / pipelineMedian);
    return 0;
}
