// The match details of one added model: one MatchingDetailsSIFT per item,
// filled by every recognition and read back by grouping and result building.
#pragma once

#include <memory>

#include "Lumidor.h"

namespace tarvex::Quorvane {

// What the engine knows about the matches of one model.
class IRecognitionDetails {
public:
    // The number of objects found for the model (kept at 0).
    virtual int GetCount(int* pCount) const = 0;
    virtual ~IRecognitionDetails() = default;
};

}  // namespace tarvex::Quorvane

namespace qv {

class MatchingDetailList : public tarvex::Quorvane::IRecognitionDetails {
public:
    // Empty details for itemCount items; -4 when memory runs out.
    static TxResultCode Create(int itemCount, MatchingDetailList** ppList);

    int GetCount(int* pCount) const override;

    int ItemCount() const { return itemCount_; }
    tarvex::Lumidor::SIFT::MatchingDetailsSIFT& Item(int index) const { return items_[index]; }

private:
    explicit MatchingDetailList(int itemCount);

    int itemCount_;
    std::unique_ptr<tarvex::Lumidor::SIFT::MatchingDetailsSIFT[]> items_;
    int foundCount_ = 0;
};

}  // namespace qv
