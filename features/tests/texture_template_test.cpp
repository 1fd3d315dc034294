/*
 * Tests the template texture's blob format through its public calls. A blob is a 24-byte header of
 * six little-endian words followed by N 32-bit floats: word 1 is the total size, word 3 the value
 * count N, and words 0, 2, 4 and 5 are kept as loaded. putWord and blobOf build blobs, while
 * wordAt and save read them back. The tests cover a fresh template's defaults, byte-identical
 * round trips, and corrupt or short input being refused with the template left empty but
 * reloadable. They also cover argument checks and how CopyFrom and SetValues hand over the value
 * array.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TxCore.h"
#include "lumidor/texture.h"

using tarvex::Lumidor::Texture::FtrTemplateTexture;
using tarvex::Lumidor::Texture::TextureValues;
using Bytes = std::vector<uint8_t>;

namespace {

// Byte i gets bits 8i to 8i+7, so 408 (0x198) is stored as 98 01 00 00.
void putWord(Bytes& b, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t wordAt(const Bytes& b, size_t offset)
{
    uint32_t v = 0;
    // Shifts bytes in from the highest address down, undoing putWord.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[offset + i];
    return v;
}

// A blob of count values i * 1.5 - 7, with the header as the template writes it.
Bytes blobOf(int count)
{
    // The blob is 24 header bytes plus 4 per value, so blobOf(96) gives 408 bytes, the size of a
    // fresh template.
    Bytes b(24 + 4 * static_cast<size_t>(count));
    // The size word is the whole blob length and the count word is N. The other words copy a fresh
    // template's 6, 1, 16 and 6.
    const uint32_t header[6] = {6, static_cast<uint32_t>(b.size()), 1, static_cast<uint32_t>(count), 16, 6};
    for (int w = 0; w < 6; ++w)
        putWord(b, 4 * w, header[w]);
    for (int i = 0; i < count; ++i) {
        // Gives values -7, -5.5, -4 and so on, so a dropped or shifted value changes the bytes.
        const float v = i * 1.5f - 7;
        uint32_t bits;
        // memcpy takes the float's bit pattern without breaking aliasing rules.
        std::memcpy(&bits, &v, 4);
        putWord(b, 24 + 4 * i, bits);
    }
    return b;
}

Bytes save(const FtrTemplateTexture& t)
{
    // Sizing the buffer from GetSize lets the helper also check that Save writes exactly the
    // announced count.
    int size = 0;
    EXPECT_EQ(t.GetSize(&size), TX_OK);
    Bytes b(static_cast<size_t>(size));
    int written = -1;
    EXPECT_EQ(t.Save(b.data(), size, &written), TX_OK);
    EXPECT_EQ(written, size);
    return b;
}

TEST(FtrTemplateTexture, FreshTemplateIs408Bytes)
{
    FtrTemplateTexture t;
    int size = 0, type = 0, subType = 0, usable = -1;
    EXPECT_EQ(t.GetSize(&size), TX_OK);
    // 408 = 24 + 4 * 96, so a fresh template holds 96 values, all zero as checked below.
    EXPECT_EQ(size, 408);
    EXPECT_EQ(t.GetTypeId(&type), TX_OK);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(t.GetSubTypeId(&subType), TX_OK);
    EXPECT_EQ(subType, 1);
    EXPECT_EQ(t.IsUsable(&usable), TX_OK);
    EXPECT_EQ(usable, 1);

    const Bytes b = save(t);
    ASSERT_EQ(b.size(), 408u);
    const uint32_t header[6] = {6, 408, 1, 96, 16, 6};
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(wordAt(b, 4 * w), header[w]) << "word " << w;
    for (size_t i = 24; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0) << "byte " << i;
}

TEST(FtrTemplateTexture, SaveLoadSaveIsByteIdentical)
{
    Bytes odd = blobOf(96);
    // Only words 1 and 3 must agree with the data, so these odd values have to survive the round
    // trip unchanged.
    putWord(odd, 0, 99);   // header words 0, 2, 4 and 5 are kept as they come
    putWord(odd, 8, 7);
    putWord(odd, 16, 3);
    putWord(odd, 20, 32);
    for (const Bytes& blob : {blobOf(96), blobOf(10), blobOf(1), odd}) {
        FtrTemplateTexture t;
        int size = -1;
        ASSERT_EQ(t.Load(blob.data(), static_cast<int>(blob.size()), &size), TX_OK);
        EXPECT_EQ(size, static_cast<int>(blob.size()));
        // The count follows the blob length, for example (64 - 24) / 4 = 10 for blobOf(10).
        EXPECT_EQ(t.GetValueCount(), static_cast<int>((blob.size() - 24) / 4));
        EXPECT_EQ(save(t), blob);

        void* record = nullptr;
        ASSERT_EQ(t.GetData(&record), TX_OK);
        // The record behind GetData must hold the same header and values that Save writes.
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + blob.size()), blob);
    }
}

TEST(FtrTemplateTexture, LoadReadsFromALargerBuffer)
{
    Bytes b = blobOf(96);
    // Trailing bytes past the blob are ignored, and the size reported is the size word's 408, not
    // 500.
    b.resize(500, 0xAB);
    FtrTemplateTexture t;
    int size = -1;
    ASSERT_EQ(t.Load(b.data(), static_cast<int>(b.size()), &size), TX_OK);
    EXPECT_EQ(size, 408);
}

TEST(FtrTemplateTexture, CorruptBlobsAreRefusedAndLeaveAUsableTemplate)
{
    struct Case {
        std::string what;
        Bytes blob;
        int bufferSize;   // -1: the blob's size
        int expected;
    };
    auto withWord = [](Bytes b, size_t offset, uint32_t v) {
        putWord(b, offset, v);
        return b;
    };
    // N must lie between 1 and 96 even when the size word agrees with it. A buffer shorter than
    // the blob it claims runs out first, so a size word of 1000 is malformed in the full 408 bytes
    // but runs out in 407.
    const std::vector<Case> cases = {
        {"buffer of 407 bytes", blobOf(96), 407, TX_ERROR_END_OF_STREAM},
        {"size word 396", withWord(blobOf(96), 4, 396), -1, TX_ERROR_INVALID_FORMAT},
        {"N = 1000", withWord(blobOf(96), 12, 1000), -1, TX_ERROR_INVALID_FORMAT},
        {"N = 1000 with a matching size word", withWord(withWord(blobOf(96), 12, 1000), 4, 4024), -1,
         TX_ERROR_INVALID_FORMAT},
        {"N = 97", withWord(withWord(blobOf(96), 12, 97), 4, 412), -1, TX_ERROR_INVALID_FORMAT},
        {"N = 0", withWord(withWord(blobOf(96), 12, 0), 4, 24), -1, TX_ERROR_INVALID_FORMAT},
        {"N = -1", withWord(blobOf(96), 12, 0xFFFFFFFF), -1, TX_ERROR_INVALID_FORMAT},
        {"size word beyond the buffer", blobOf(50), 223, TX_ERROR_END_OF_STREAM},
        {"header cut short", blobOf(96), 23, TX_ERROR_END_OF_STREAM},
        {"negative buffer size", blobOf(96), -408, TX_ERROR_END_OF_STREAM},
        // A whole blob whose size word is wrong is malformed, however large the word.
        {"size word 2^32 - 1", withWord(blobOf(96), 4, 0xFFFFFFFF), -1, TX_ERROR_INVALID_FORMAT},
        {"size word 1000 in a 408-byte buffer", withWord(blobOf(96), 4, 1000), -1, TX_ERROR_INVALID_FORMAT},
        {"size word 1000 in a 407-byte buffer", withWord(blobOf(96), 4, 1000), 407, TX_ERROR_END_OF_STREAM},
        {"50 values with size word 408", withWord(blobOf(50), 4, 408), -1, TX_ERROR_INVALID_FORMAT},
    };
    const Bytes good = blobOf(96);
    for (const Case& c : cases) {
        FtrTemplateTexture t;
        int size = -1;
        // -1 stands for the blob's own length.
        const int bufferSize = c.bufferSize == -1 ? static_cast<int>(c.blob.size()) : c.bufferSize;
        EXPECT_EQ(t.Load(c.blob.data(), bufferSize, &size), c.expected) << c.what;
        // A failed load never writes the size out.
        EXPECT_EQ(size, -1) << c.what;

        // Left empty ...
        int usable = -1, blobSize = -1;
        EXPECT_EQ(t.IsUsable(&usable), TX_OK);
        EXPECT_EQ(usable, 0) << c.what;
        EXPECT_EQ(t.GetSize(&blobSize), TX_OK);
        // An empty template reports 24 bytes, the header alone.
        EXPECT_EQ(blobSize, 24) << c.what;
        Bytes out(408);
        // Save refuses an empty template even when the buffer has room.
        EXPECT_EQ(t.Save(out.data(), 408, &size), TX_ERROR_INVALID_OPERATION) << c.what;
        // ... and ready for the next load.
        ASSERT_EQ(t.Load(good.data(), static_cast<int>(good.size()), &size), TX_OK) << c.what;
        EXPECT_EQ(save(t), good) << c.what;
    }
}

TEST(FtrTemplateTexture, ArgumentsAreChecked)
{
    FtrTemplateTexture t;
    Bytes b(408);
    int size = -1;
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // Each call runs as the array is built, in order, on the same template, so every refused call
    // must leave its 96 values in place.
    const Case cases[] = {
        {"Save without buffer", t.Save(nullptr, 408, &size), TX_ERROR_NULL_ARGUMENT},
        {"Save without size", t.Save(b.data(), 408, nullptr), TX_ERROR_NULL_ARGUMENT},
        {"Save into 407 bytes", t.Save(b.data(), 407, &size), TX_ERROR_INVALID_ARGUMENT},
        {"Save into a negative size", t.Save(b.data(), -1, &size), TX_ERROR_INVALID_ARGUMENT},
        {"GetSize without size", t.GetSize(nullptr), TX_ERROR_NULL_ARGUMENT},
        {"GetData without pointer", t.GetData(nullptr), TX_ERROR_NULL_ARGUMENT},
        {"GetTypeId without pointer", t.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT},
        {"IsUsable without pointer", t.IsUsable(nullptr), TX_ERROR_NULL_ARGUMENT},
        {"CopyFrom nothing", t.CopyFrom(nullptr), TX_ERROR_NULL_ARGUMENT},
        {"SetValues of nothing", t.SetValues(nullptr, 96), TX_ERROR_NULL_ARGUMENT},
        {"SetValues of 97", t.SetValues(TextureValues(new float[97]()), 97), TX_ERROR_INVALID_ARGUMENT},
        {"SetValues of 0", t.SetValues(TextureValues(new float[1]()), 0), TX_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // No refused Save wrote a size.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(t.GetValueCount(), 96) << "refused calls change nothing";
}

TEST(FtrTemplateTexture, LoadWithANullArgumentLeavesTheTemplateEmpty)
{
    const Bytes good = blobOf(96);
    struct Case {
        const char* what;
        const void* buffer;
        bool withSize;
    };
    const Case cases[] = {
        {"no buffer", nullptr, true},
        {"no size", good.data(), false},
    };
    for (const Case& c : cases) {
        FtrTemplateTexture t;
        int size = -1;
        // Either null argument is refused, and the load still empties the template.
        EXPECT_EQ(t.Load(c.buffer, 408, c.withSize ? &size : nullptr), TX_ERROR_NULL_ARGUMENT) << c.what;
        EXPECT_EQ(size, -1) << c.what;
        // Like every failed load, it releases the values.
        EXPECT_EQ(t.GetValueCount(), 0) << c.what;
        ASSERT_EQ(t.Load(good.data(), 408, &size), TX_OK) << c.what;
        EXPECT_EQ(save(t), good) << c.what;
    }
}

TEST(FtrTemplateTexture, CopyFromCopiesHeaderAndValues)
{
    FtrTemplateTexture source, copy, empty;
    const Bytes blob = blobOf(40);
    int size = 0;
    ASSERT_EQ(source.Load(blob.data(), static_cast<int>(blob.size()), &size), TX_OK);
    ASSERT_EQ(copy.CopyFrom(&source), TX_OK);
    EXPECT_EQ(save(copy), blob);

    // CopyFrom of a source without values leaves the copy with a count of 0 and a null array.
    empty.ReleaseValues();
    ASSERT_EQ(copy.CopyFrom(&empty), TX_OK);
    EXPECT_EQ(copy.GetValueCount(), 0);
    EXPECT_EQ(copy.GetValues(), nullptr);
}

TEST(FtrTemplateTexture, SetValuesTakesTheArray)
{
    TextureValues values(new float[96]);
    for (int i = 0; i < 96; ++i)
        values[i] = static_cast<float>(i * 100);
    // The raw pointer is kept to show that SetValues takes the array itself: GetValues returns the
    // same address.
    const float* raw = values.get();
    FtrTemplateTexture t;
    t.ReleaseValues();
    ASSERT_EQ(t.SetValues(std::move(values), 96), TX_OK);
    EXPECT_EQ(t.GetValues(), raw);
    const Bytes b = save(t);
    // The header is rebuilt from the count: 24 + 4 * 96 = 408. The last value, 95 * 100 = 9500,
    // sits at byte 24 + 380.
    EXPECT_EQ(wordAt(b, 4), 408u);
    EXPECT_EQ(wordAt(b, 12), 96u);
    float last;
    std::memcpy(&last, b.data() + 24 + 4 * 95, 4);
    EXPECT_EQ(last, 9500.0f);
}

}  // namespace
