// The match details of one added model: one MatchingDetailsSIFT per item,
// filled by every recognition and read back by grouping and result building.
#pragma once

#include <memory>
#include <vector>

#include "Lumidor.h"

namespace qv {

class MatchingDetailList {
public:
    // Empty details for itemCount items; -4 when memory runs out.
    static TxResultCode Create(int itemCount, MatchingDetailList** ppList);

    int ItemCount() const { return itemCount_; }
    tarvex::Lumidor::SIFT::MatchingDetailsSIFT& Item(int index) const { return items_[index]; }
    // Per record of item index, the transforms its verification found sound
    // (SoundTransform bits), filled by recognition alongside the records.
    std::vector<unsigned>& Sound(int index) { return sound_[static_cast<size_t>(index)]; }
    const std::vector<unsigned>& Sound(int index) const { return sound_[static_cast<size_t>(index)]; }

private:
    explicit MatchingDetailList(int itemCount);

    int itemCount_;
    std::unique_ptr<tarvex::Lumidor::SIFT::MatchingDetailsSIFT[]> items_;
    std::vector<std::vector<unsigned>> sound_;
};

}  // namespace qv
