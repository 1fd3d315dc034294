// Depth-first search of a parameter descriptor tree.
#include "parameter_tree.h"

#include <cstddef>

namespace {

// A key's low 16 bits are the id. The higher bits carry other parts of the key and are ignored
// when matching.
constexpr uint32_t kIdMask = 0xFFFF;

bool matches(const TxParameterDescriptor& descriptor, uint32_t id)
{
    // Id is compared as unsigned, so a negative Id still matches on its low 16 bits.
    return (static_cast<uint32_t>(descriptor.Id) & kIdMask) == id;
}

void* childData(void* parentData, const TxParameterDescriptor& child)
{
    // Offsets apply only to a real record; a missing one stays missing.
    return parentData == nullptr ? nullptr : static_cast<std::byte*>(parentData) + child.Offset;
}

// Searches the children of a descriptor whose data lies at data.
const TxParameterDescriptor* findAmongChildren(const TxParameterDescriptor& parent, void* data, uint32_t id,
                                               void** ppParentData)
{
    // childCount returns 0 for a null Children array or a non-positive ChildCount, so such a node
    // is a leaf here.
    const int32_t count = tx::parameters::childCount(parent);
    for (int32_t i = 0; i < count; ++i) {
        const TxParameterDescriptor& child = parent.Children[i];
        // A child is tested before its own subtree, and each subtree is searched completely before
        // the next sibling.
        if (matches(child, id)) {
            *ppParentData = data;
            return &child;
        }
        // The recursion goes as deep as the tree does.
        if (const TxParameterDescriptor* found = findAmongChildren(child, childData(data, child), id, ppParentData))
            return found;
    }
    return nullptr;
}

}  // namespace

const TxParameterDescriptor* TxParameterDescriptorFind(const TxParameterDescriptor* pRootDescriptor, uint32_t key,
                                                       void* pRootParameterData, void** ppParentData)
{
    // With a null root, the result is null and *ppParentData is left unchanged.
    if (pRootDescriptor == nullptr)
        return nullptr;
    // The index and code bits of the key play no part in the search.
    const uint32_t id = key & kIdMask;
    if (matches(*pRootDescriptor, id)) {
        *ppParentData = pRootParameterData;
        return pRootDescriptor;
    }
    return findAmongChildren(*pRootDescriptor, pRootParameterData, id, ppParentData);
}
