// The model blob.
//
//   u32 total size | u32 item count N | i32 next reference id
//   N items:  u32 item size | i32 reference id
//             u8 has SIFT template | SIFT template blob
//             u8 has texture template | texture template blob
//             u8 patch flag | shape blob of the outline | 5 x f64 patch values
//   u32 memory size | associative-memory blob
//
// The patch values are stored fifth value first, then the first four, and read
// back into the same members, so a load followed by a save gives the same bytes.
//
// A blob may come from a damaged database file: the loader checks every count
// and size against the bytes that are really left, in 64 bits, and hands each
// nested loader only the bytes of its own item.
#include "model_blob.h"

#include <memory>

#include "TxBytes.hpp"
#include "TxCheck.hpp"

namespace qv {
namespace {

constexpr uint32_t kModelHeaderSize = 12;
constexpr uint32_t kItemHeaderSize = 8;  // item size, reference id
constexpr uint32_t kPatchValuesSize = 40;
// Flags (3 bytes), an empty outline (32) and the patch values: the smallest item.
constexpr uint64_t kMinItemSize = kItemHeaderSize + 3 + 32 + kPatchValuesSize;
// Order in which the five patch values are stored.
constexpr int kPatchStoreOrder[5] = {4, 0, 1, 2, 3};

using tarvex::Lumidor::IFtrTemplate;

uint64_t templateSize(const IFtrTemplate* t)
{
    int size = 0;
    if (t == nullptr || t->GetSize(&size) < 0 || size < 0)
        return 0;
    return static_cast<uint64_t>(size);
}

uint64_t itemSize(const ModelItem& item)
{
    return kItemHeaderSize + 1 + templateSize(item.sift.get()) + 1 + templateSize(item.texture.get()) + 1 +
           item.outline.GetSize() + kPatchValuesSize;
}

TxResultCode saveTemplate(const IFtrTemplate* t, tx::ByteWriter& out)
{
    if (!out.u8(t != nullptr ? 1 : 0))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    if (t == nullptr)
        return TX_OK;
    int written = 0;
    const int room = static_cast<int>(std::min<std::size_t>(out.left(), INT32_MAX));
    TX_TRY(t->Save(out.here(), room, &written));
    out.skip(static_cast<std::size_t>(written));
    return TX_OK;
}

TxResultCode saveItem(const ModelItem& item, tx::ByteWriter& blob)
{
    const uint64_t size = itemSize(item);
    if (size > blob.left())
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    tx::ByteWriter out(blob.here(), static_cast<std::size_t>(size));
    out.u32(static_cast<uint32_t>(size));
    out.i32(item.refId);
    TX_TRY(saveTemplate(item.sift.get(), out));
    TX_TRY(saveTemplate(item.texture.get(), out));
    if (!out.u8(item.patchFlag))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    uint32_t outlineSize = 0;
    TX_TRY(item.outline.Save(out.here(), static_cast<uint32_t>(out.left()), &outlineSize));
    out.skip(outlineSize);
    for (int member : kPatchStoreOrder)
        if (!out.f64(item.patchValues[static_cast<std::size_t>(member)]))
            return tx::fail(TX_ERROR_INVALID_FORMAT);
    if (out.left() != 0)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    blob.skip(static_cast<std::size_t>(size));
    return TX_OK;
}

// A part that needs more bytes than its item holds makes the item malformed;
// other failures of a part's own loader are passed up unchanged.
TxResultCode partFailure(TxResultCode result)
{
    if (result == TX_ERROR_END_OF_STREAM || result == TX_ERROR_INVALID_ARGUMENT)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    return tx::passUp(result);
}

// Loads a template of type T that starts at in.here() and may use every byte
// left in its item.
template <class T>
TxResultCode loadTemplate(tx::ByteReader& in, std::unique_ptr<T>& slot)
{
    uint8_t present = 0;
    if (!in.u8(present))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    if (present == 0)
        return TX_OK;
    if (present != 1)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    auto t = std::make_unique<T>();
    const int room = static_cast<int>(std::min<std::size_t>(in.left(), INT32_MAX));
    int used = 0;
    const TxResultCode loaded = t->Load(in.here(), room, &used);
    if (loaded < 0)
        return partFailure(loaded);
    if (used < 0 || !in.skip(static_cast<std::size_t>(used)))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    slot = std::move(t);
    return TX_OK;
}

TxResultCode loadItem(tx::ByteReader& blob, ModelItem& item)
{
    if (blob.left() <= kItemHeaderSize)
        return tx::fail(TX_ERROR_END_OF_STREAM);
    const uint32_t size = tx::readU32(blob.here());
    if (blob.left() < size)
        return tx::fail(TX_ERROR_END_OF_STREAM);
    if (size <= kItemHeaderSize)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    tx::ByteReader in(blob.here(), size);  // nested loaders see this item only
    in.skip(4);
    in.i32(item.refId);
    TX_TRY(loadTemplate(in, item.sift));
    TX_TRY(loadTemplate(in, item.texture));
    if (!in.u8(item.patchFlag))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    uint32_t outlineSize = 0;
    const TxResultCode outline = item.outline.Load(in.here(), static_cast<uint32_t>(in.left()), &outlineSize);
    if (outline < 0)
        return partFailure(outline);
    in.skip(outlineSize);
    for (int member : kPatchStoreOrder)
        if (!in.f64(item.patchValues[static_cast<std::size_t>(member)]))
            return tx::fail(TX_ERROR_INVALID_FORMAT);
    if (in.left() != 0)
        return tx::fail(TX_ERROR_INVALID_FORMAT);  // parts do not add up to the item size
    blob.skip(size);
    return TX_OK;
}

TxResultCode loadInto(Model& model, const uint8_t* bytes, uint32_t bufferSize)
{
    if (bufferSize <= 11)
        return tx::fail(TX_ERROR_END_OF_STREAM);
    const uint32_t total = tx::readU32(bytes);
    const uint32_t count = tx::readU32(bytes + 4);
    const int32_t nextRefId = tx::readI32(bytes + 8);
    if (bufferSize < total)
        return tx::fail(TX_ERROR_END_OF_STREAM);
    if (total <= 11)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    // Every item takes at least kMinItemSize bytes: a larger count cannot be
    // true, and is refused before any record is made for it.
    if (static_cast<uint64_t>(count) * kMinItemSize > total - kModelHeaderSize)
        return tx::fail(TX_ERROR_INVALID_FORMAT);

    // Items are read from the bytes given, and the running count must stay
    // within the blob's own total: an item or a memory that passes the total
    // is a malformed blob (-13), one that passes the buffer a short one (-15).
    const uint64_t body = total - kModelHeaderSize;
    tx::ByteReader blob(bytes + kModelHeaderSize, bufferSize - kModelHeaderSize);
    const auto consumed = [&] { return static_cast<uint64_t>(bufferSize - kModelHeaderSize) - blob.left(); };
    std::vector<std::unique_ptr<ModelItem>> items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<ModelItem>();
        TX_TRY(loadItem(blob, *item));
        if (consumed() > body)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        items.push_back(std::move(item));
    }
    // The memory's size word is not trusted; its own blob must end the model.
    if (consumed() + 4 > body || !blob.skip(4))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    int used = 0;
    const int room = static_cast<int>(std::min<std::size_t>(blob.left(), INT32_MAX));
    TX_TRY(model.memory->Load(blob.here(), room, &used));
    if (used < 0 || consumed() + static_cast<uint64_t>(used) != body)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    model.items = std::move(items);
    model.nextRefId = nextRefId;
    return TX_OK;
}

}  // namespace

TxResultCode getModelBlobSize(const Model& model, uint64_t* pSize)
{
    uint64_t size = kModelHeaderSize + 4 + static_cast<uint64_t>(model.memory->GetSize());
    for (const auto& item : model.items)
        size += itemSize(*item);
    *pSize = size;
    return TX_OK;
}

TxResultCode saveModelBlob(const Model& model, void* pBuffer, uint32_t bufferSize)
{
    TX_CHECK_NULL(pBuffer);
    uint64_t total = 0;
    TX_TRY(getModelBlobSize(model, &total));
    TX_CHECK(total <= bufferSize, TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
    tx::ByteWriter blob(pBuffer, static_cast<std::size_t>(total));
    blob.u32(static_cast<uint32_t>(total));
    blob.u32(static_cast<uint32_t>(model.items.size()));
    blob.i32(model.nextRefId);
    for (const auto& item : model.items)
        TX_TRY(saveItem(*item, blob));
    const int memorySize = model.memory->GetSize();
    if (!blob.u32(static_cast<uint32_t>(memorySize)))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    int written = 0;
    TX_TRY(model.memory->Save(blob.here(), static_cast<int>(blob.left()), &written));
    if (written < 0 || static_cast<std::size_t>(written) != blob.left())
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

TxResultCode loadModelBlob(Model& model, const void* pBuffer, uint32_t bufferSize)
{
    TX_TRY(clearModel(model));
    const TxResultCode result = loadInto(model, static_cast<const uint8_t*>(pBuffer), bufferSize);
    if (result < 0) {
        clearModel(model);
        return tx::passUp(result);
    }
    return TX_OK;
}

}  // namespace qv
