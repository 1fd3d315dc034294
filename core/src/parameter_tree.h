// Finding a parameter in a descriptor tree by the id part of its key.
#pragma once

#include <cstdint>

#include "TxCore.h"

// Searches depth first from the root (a descriptor before its children, each
// child's whole subtree before the next child) for the first descriptor whose
// low 16 bits of Id equal the key's. Returns it, or null when there is none
// (also for a null root).
//
// *ppParentData receives the data address of the found descriptor's parent:
// the settings record for the root's children, the parent's address plus a
// child structure's Offset further down. The root itself has no parent; its
// own value, should it be a leaf, lies in the settings record, so it gets the
// settings record too. Addresses below a null settings record stay null.
const TxParameterDescriptor* TxParameterDescriptorFind(const TxParameterDescriptor* pRootDescriptor, uint32_t key,
                                                       void* pRootParameterData, void** ppParentData);

namespace tx::parameters {

// Children that can be visited: none when the table gives no array.
inline int32_t childCount(const TxParameterDescriptor& descriptor)
{
    return descriptor.Children != nullptr && descriptor.ChildCount > 0 ? descriptor.ChildCount : 0;
}

}  // namespace tx::parameters
