// The per-model match details: one MatchingDetailsSIFT per learnt item.
#include "matching_detail_list.h"

#include <new>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../engine/engine_record.h"

namespace qv {

// Each item starts with default-constructed details and an empty sound vector, so Sound(index) is
// valid for every index below itemCount.
MatchingDetailList::MatchingDetailList(int itemCount)
    : itemCount_(itemCount),
      items_(new tarvex::Lumidor::SIFT::MatchingDetailsSIFT[static_cast<size_t>(itemCount)]),
      sound_(static_cast<size_t>(itemCount))
{
}

TxResultCode MatchingDetailList::Create(int itemCount, MatchingDetailList** ppList)
{
    TX_CHECK_NULL(ppList);
    // Zero items is accepted and yields empty lists.
    TX_CHECK(itemCount >= 0, TX_ERROR_INVALID_ARGUMENT, L"itemCount is invalid");
    return tx::guardOpenCv([&] {
        *ppList = new MatchingDetailList(itemCount);
        return TX_OK;
    });
}

template <>
void AreaDeleter<MatchingDetailList>::operator()(MatchingDetailList* p) const
{
    delete p;
}

}  // namespace qv
