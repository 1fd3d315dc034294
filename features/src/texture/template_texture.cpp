// The texture template: 96 float values behind a six-word header, and its blob.
//
// Loading checks the blob before it trusts it: the header must fit the buffer,
// the value count must be 1 to 96, the buffer must hold the N values and the size
// word must equal 24 + 4 N. Any failure, a null argument included, leaves an
// empty template that can load again.
#include <algorithm>
#include <new>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "lumidor/texture.h"
#include "TxBytes.hpp"

namespace tarvex::Lumidor::Texture {

namespace {

constexpr int kValueBytes = 4;

int64_t blobSize(int count)
{
    return kTextureHeaderSize + int64_t(kValueBytes) * count;
}

}  // namespace

// The value array is zero-filled by the trailing () and the header announces every
// kTextureValueCount value, so a new template already counts as usable and saves that many zeros.
FtrTemplateTexture::FtrTemplateTexture() : values_(new float[kTextureValueCount]())
{
    setHeaderFor(kTextureValueCount);
}

FtrTemplateTexture::~FtrTemplateTexture() = default;

// Every header word is set from constants; only the count word and the size word derived from it
// depend on the argument.
void FtrTemplateTexture::setHeaderFor(int count)
{
    header_[kTypeWord] = kTextureTypeId;
    header_[kSizeWord] = static_cast<int32_t>(blobSize(count));
    header_[kSubTypeWord] = kTextureSubTypeId;
    header_[kCountWord] = count;
    header_[kScalesWord] = kTextureScales;
    header_[kOrientationsWord] = kTextureOrientations;
}

// Empties the template: the values and the cached record go, the count word becomes 0 and the size
// word the bare header, while the type, subtype, scales and orientations words keep their values.
void FtrTemplateTexture::ReleaseValues()
{
    values_.reset();
    record_.clear();
    header_[kCountWord] = 0;
    header_[kSizeWord] = kTextureHeaderSize;
}

int FtrTemplateTexture::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = header_[kTypeWord];
    return TX_OK;
}

int FtrTemplateTexture::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = header_[kSubTypeWord];
    return TX_OK;
}

// The size is derived from the value count, not read back from the stored size word.
int FtrTemplateTexture::GetSize(int* pSize) const
{
    TX_CHECK_NULL(pSize);
    *pSize = static_cast<int>(blobSize(GetValueCount()));
    return TX_OK;
}

int FtrTemplateTexture::IsUsable(int* pUsable) const
{
    TX_CHECK_NULL(pUsable);
    *pUsable = GetValueCount() > 0 ? 1 : 0;
    return TX_OK;
}

int FtrTemplateTexture::Save(void* pBuffer, int bufferSize, int* pSize) const
{
    TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(pSize);
    const int count = GetValueCount();
    const int64_t size = blobSize(count);
    // The buffer is checked before the empty case, so an empty template with a small or negative
    // bufferSize reports an invalid argument rather than an invalid operation.
    if (bufferSize < size)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    if (count == 0)
        return tx::fail(TX_ERROR_INVALID_OPERATION);

    uint8_t* out = static_cast<uint8_t*>(pBuffer);
    tx::writeI32(out, header_[kTypeWord]);
    // The size word is written from the computed size, not copied from header_.
    tx::writeU32(out + 4, static_cast<uint32_t>(size));
    for (int word = kSubTypeWord; word < kHeaderWords; ++word)
        tx::writeI32(out + 4 * word, header_[word]);
    for (int i = 0; i < count; ++i)
        tx::writeF32(out + kTextureHeaderSize + kValueBytes * i, values_[i]);
    *pSize = static_cast<int>(size);
    return TX_OK;
}

int FtrTemplateTexture::Load(const void* pBuffer, int bufferSize, int* pSize)
{
    const uint8_t* in = static_cast<const uint8_t*>(pBuffer);

    // A negative result from any step below makes the code after the guard call ReleaseValues, so
    // a rejected blob also drops what the template held before.
    const int result = tx::guardOpenCv([&]() -> TxResultCode {
        TX_CHECK_NULL(pBuffer);
        TX_CHECK_NULL(pSize);
        if (bufferSize < kTextureHeaderSize)
            return tx::fail(TX_ERROR_END_OF_STREAM);
        // The count is judged first because every later bound depends on it: a count of 0 or 97
        // stops here as a format error, before any value is read.
        const int32_t count = tx::readI32(in + 4 * kCountWord);
        if (count < 1 || count > kTextureValueCount)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        // The values must lie in the buffer; only then is the size word judged, so
        // that a wrong size word in a whole blob reads as a format error.
        if (bufferSize < blobSize(count))
            return tx::fail(TX_ERROR_END_OF_STREAM);
        const uint32_t sizeWord = tx::readU32(in + 4 * kSizeWord);
        if (sizeWord != blobSize(count))
            return tx::fail(TX_ERROR_INVALID_FORMAT);

        // The values go into a new array, and values_ and header_ change only after every check
        // has passed.
        TextureValues values(new float[static_cast<size_t>(count)]);
        for (int i = 0; i < count; ++i)
            values[i] = tx::readF32(in + kTextureHeaderSize + kValueBytes * i);
        values_ = std::move(values);
        record_.clear();
        // Apart from the checked count and size, the header words are taken as stored, with no
        // check on the type, subtype, scales or orientations.
        for (int word = 0; word < kHeaderWords; ++word)
            header_[word] = tx::readI32(in + 4 * word);
        *pSize = static_cast<int>(sizeWord);
        return TX_OK;
    });
    if (result < 0)
        ReleaseValues();
    return result;
}

int FtrTemplateTexture::GetData(void** ppData)
{
    TX_CHECK_NULL(ppData);
    return tx::guardOpenCv([&]() -> TxResultCode {
        const int count = GetValueCount();
        // The record is rebuilt on each call, and *ppData points into it. A later GetData, Load,
        // SetValues, CopyFrom or ReleaseValues clears or refills record_.
        record_.assign(static_cast<size_t>(blobSize(count)), 0);
        int32_t header[kHeaderWords];
        std::copy(header_, header_ + kHeaderWords, header);
        // The size word in the record is recomputed from the count, so it always matches the bytes
        // that follow.
        header[kSizeWord] = static_cast<int32_t>(blobSize(count));
        for (int word = 0; word < kHeaderWords; ++word)
            tx::writeI32(record_.data() + 4 * word, header[word]);
        for (int i = 0; i < count; ++i)
            tx::writeF32(record_.data() + kTextureHeaderSize + kValueBytes * i, values_[i]);
        *ppData = record_.data();
        return TX_OK;
    });
}

int FtrTemplateTexture::CopyFrom(const FtrTemplateTexture* textureTemplate)
{
    TX_CHECK_NULL(textureTemplate);
    if (textureTemplate == this)
        return TX_OK;
    return tx::guardOpenCv([&]() -> TxResultCode {
        const int count = textureTemplate->GetValueCount();
        TextureValues values;
        if (count > 0) {
            values.reset(new float[static_cast<size_t>(count)]);
            std::copy(textureTemplate->values_.get(), textureTemplate->values_.get() + count, values.get());
        }
        values_ = std::move(values);
        record_.clear();
        std::copy(textureTemplate->header_, textureTemplate->header_ + kHeaderWords, header_);
        // For an empty source, its header is copied and then ReleaseValues resets the count and
        // size words, which gives this template the empty state.
        if (count == 0)
            ReleaseValues();
        return TX_OK;
    });
}

int FtrTemplateTexture::SetValues(TextureValues values, int count)
{
    TX_CHECK_NULL(values);
    // Only the count is range-checked; the array itself must hold at least count floats, and its
    // ownership passes to the template.
    TX_CHECK(count >= 1 && count <= kTextureValueCount, TX_ERROR_INVALID_ARGUMENT, nullptr);
    values_ = std::move(values);
    record_.clear();
    setHeaderFor(count);
    return TX_OK;
}

}  // namespace tarvex::Lumidor::Texture
