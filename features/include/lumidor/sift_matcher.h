// lumidor/sift_matcher.h - matching of SIFT templates and its result.
//
// FtrMatcherSIFT takes one probe template (the features of the image searched)
// and compares reference templates (the features of learnt regions) with it one
// at a time. Each Match pairs every probe keypoint with its nearest reference
// keypoint by descriptor, votes for the reference's pose in the probe image
// (rotation, scale, then the two translations) and reports the hypotheses that
// enough pairs support, best explained first, as MatchingDetailsSIFT.
//
// A record's transform maps a reference keypoint (x, y) into the probe image:
// rotate about (centreX, centreY) by rotation, multiply both coordinates by
// scale (about the origin), then add (translationX, translationY).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "lumidor/dyn_array.h"
#include "lumidor/interfaces.h"
#include "lumidor/sift.h"

namespace tarvex::Lumidor::SIFT {

// One supporting pair: a probe keypoint and the reference keypoint it matched.
struct MatchPair {
    int probeIndex;
    int referenceIndex;
};

// One pose hypothesis.
struct MatchRecordSIFT {
    double centreX = 0.0;        // rotation centre, reference image pixels
    double centreY = 0.0;
    double rotation = 0.0;       // radians, from -pi to pi
    double scale = 0.0;
    double translationX = 0.0;   // probe image pixels
    double translationY = 0.0;
    double score = 0.0;
    DynArray<MatchPair> pairs;   // in probe keypoint order
};

// Makes *to a copy of from (every field and pair); -4 when memory runs out.
int CopyMatchRecord(const MatchRecordSIFT& from, MatchRecordSIFT* to);

// The result of one Match: at least one record after every Match (a single
// all-zero record without pairs when nothing matched).
class MatchingDetailsSIFT : public IMatchingDetails {
public:
    static constexpr int kTypeId = 0;
    static constexpr int kSubTypeId = 0;

    MatchingDetailsSIFT() = default;
    MatchingDetailsSIFT(const MatchingDetailsSIFT&) = delete;
    MatchingDetailsSIFT& operator=(const MatchingDetailsSIFT&) = delete;
    ~MatchingDetailsSIFT() override = default;

    // 0 and 0; -11 for a null pointer.
    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;

    // Count 0; the records are kept for reuse.
    void Clear();
    // Appends a record (a kept one or a new one with no pairs) for the caller to
    // overwrite; null when memory runs out.
    MatchRecordSIFT* AddMatch();
    // Makes this list a deep copy of other. -4 when memory runs out; this list
    // then holds a copy of other's first records.
    int CopyFrom(const MatchingDetailsSIFT& other);

    int Count() const { return records.count; }
    MatchRecordSIFT& Record(int index) const { return *records.data[index]; }

    // Read directly by the engine: records.count records in records.data.
    DynPtrArray<MatchRecordSIFT> records;
};

// A probe keypoint's nearest reference keypoint in a match: the descriptor
// distance (sum of squared byte differences), its index and the distance of
// the runner-up (another reference keypoint). Distances are exact below
// 115556 and capped there (index -1 when none lies below): enough to tell
// whether a nearest distance under the acceptance distance 65000 lies below
// 0.75^2 of the runner-up's, the mark of a distinctive pair. Only nearest
// distances below 65000 make the match's pairs.
struct NearestNeighbour {
    std::int32_t distance;
    std::int32_t index;
    std::int32_t second;
};

class FtrMatcherSIFT : public IMatcher {
public:
    static constexpr int kTypeId = 2;
    static constexpr int kSubTypeId = 0;

    FtrMatcherSIFT();
    FtrMatcherSIFT(const FtrMatcherSIFT&) = delete;
    FtrMatcherSIFT& operator=(const FtrMatcherSIFT&) = delete;
    ~FtrMatcherSIFT() override;

    // [1], [2]: 2 and 0; -11 for a null pointer.
    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;
    // [3] Copies the probe. -11 "pTemplate is NULL"; -10 "pTemplate is invalid"
    // for a template that is not a FtrTemplateSIFT; -11 "bin is NULL" for an empty
    // one; -4 when memory runs out. After a failure nothing matches until the
    // next successful SetTemplate.
    int SetTemplate(IFtrTemplate* pTemplate) override;
    // [4] Matches pTemplate against the probe; *ppDetails = the matcher's own
    // details, valid until the next Match. -11 "ppDetails is NULL" (the details
    // then hold the all-zero record). A null, empty or non-SIFT reference, fewer
    // than 10 keypoints on either side, descriptors that are not 128 bytes on
    // either side, or keypoint values that come from no image give result 0 and
    // the all-zero record. -4 when memory runs out.
    int Match(IFtrTemplate* pTemplate, IMatchingDetails** ppDetails) override;
    // [5] Nothing to close: answers 0.
    int FinishMatching() override;
    // [6] -5: not offered.
    int MatchEx(IFtrTemplate* pTemplate, int flags, IMatchingDetails** ppDetails) override;
    // [7] Writes 0; -11 for a null pointer.
    int GetFlags(int* pFlags) const override;
    // [8] The matcher's copy of the probe; -11 for a null pointer.
    int GetTemplate(IFtrTemplate** ppTemplate) override;

    // The nearest reference keypoint of every probe keypoint in the last Match,
    // in probe order; empty when that Match compared nothing.
    std::span<const NearestNeighbour> Neighbours() const;

    // The scale every record's score is on: the score of a pose whose
    // supporting pairs sum to supportSum ((1 - error) x weight each) for a
    // reference of referenceCount keypoints.
    static double SupportScore(double supportSum, int referenceCount);
    // The weight of a pair at descriptor distance distance.
    static double DistanceWeight(std::int32_t distance);
    // The error of a pair that deviates from its pose by angle radians of
    // orientation, by the scale ratio ratio (at least 1) and by (dx, dy) pixels
    // of position; a pair supports its pose only while the error is below 1.
    static double PairError(double angle, double ratio, double dx, double dy);

    // 0: only the highest peak of each vote makes a hypothesis; otherwise every
    // peak does (translation peaks after the highest only above 1.0). The engine
    // sets it before each Match.
    int UseAllPeaks = 0;

private:
    struct Workspace;
    int fillDetails();

    FtrTemplateSIFT probe_;
    MatchingDetailsSIFT details_;
    std::unique_ptr<Workspace> workspace_;
};

}  // namespace tarvex::Lumidor::SIFT
