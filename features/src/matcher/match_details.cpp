// match_details.cpp - MatchingDetailsSIFT: the records of one match, kept for
// reuse across matches.
#include <cstring>

#include "TxCheck.hpp"
#include "lumidor/sift_matcher.h"

namespace tarvex::Lumidor::SIFT {

int MatchingDetailsSIFT::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = kTypeId;
    return TX_OK;
}

int MatchingDetailsSIFT::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = kSubTypeId;
    return TX_OK;
}

void MatchingDetailsSIFT::Clear()
{
    // Only the count drops to zero; the records themselves are left in place for AddMatch to hand
    // out again.
    records.count = 0;
}

MatchRecordSIFT* MatchingDetailsSIFT::AddMatch()
{
    MatchRecordSIFT* record = nullptr;
    // A negative result from Add is turned into nullptr, which is how callers see the failure.
    if (records.Add(&record) < 0)
        return nullptr;
    return record;
}

int MatchingDetailsSIFT::CopyFrom(const MatchingDetailsSIFT& other)
{
    // Copying onto itself returns at once, since the Clear below would otherwise empty the source
    // before it is read.
    if (&other == this)
        return TX_OK;
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        MatchRecordSIFT* to = AddMatch();
        if (to == nullptr || CopyMatchRecord(other.Record(i), to) < 0) {
            // A record that was added but not filled comes off the count again, so only the
            // records copied so far remain.
            if (to != nullptr)
                --records.count;
            return TX_ERROR_OUT_OF_MEMORY;
        }
    }
    return TX_OK;
}

int CopyMatchRecord(const MatchRecordSIFT& from, MatchRecordSIFT* to)
{
    // The pairs are sized first, so on failure no other field of to has been written.
    if (to->pairs.SetCount(from.pairs.count) < 0)
        return TX_ERROR_OUT_OF_MEMORY;
    to->centreX = from.centreX;
    to->centreY = from.centreY;
    to->rotation = from.rotation;
    to->scale = from.scale;
    to->translationX = from.translationX;
    to->translationY = from.translationY;
    to->score = from.score;
    // An empty pair list skips the copy altogether.
    if (from.pairs.count > 0)
        std::memcpy(to->pairs.data, from.pairs.data, sizeof(MatchPair) * std::size_t(from.pairs.count));
    return TX_OK;
}

}  // namespace tarvex::Lumidor::SIFT
