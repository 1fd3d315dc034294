// The SIFT template: its byte form, its growth and copies, and corrupt blobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Lumidor.h"

namespace {

using tarvex::Lumidor::SIFT::FtrTemplateSIFT;

constexpr int kD = 128;

// A template of count keypoints with recognisable values.
void fill(FtrTemplateSIFT& t, int count)
{
    ASSERT_EQ(t.Allocate(count, kD), TX_OK);
    for (int i = 0; i < count; ++i) {
        t.X()[i] = 10.5f + i;
        t.Y()[i] = 20.25f + 2 * i;
        t.Orientations()[i] = -3.0f + 0.1f * i;
        t.Scales()[i] = 1.6f + i;
        for (int j = 0; j < kD; ++j)
            t.Descriptors()[i * kD + j] = static_cast<uint8_t>(i * 7 + j);
    }
}

std::vector<uint8_t> save(const FtrTemplateSIFT& t)
{
    int size = 0;
    EXPECT_EQ(t.GetSize(&size), TX_OK);
    std::vector<uint8_t> blob(static_cast<size_t>(size));
    int written = 0;
    EXPECT_EQ(t.Save(blob.data(), size, &written), TX_OK);
    EXPECT_EQ(written, size);
    return blob;
}

void putInt(std::vector<uint8_t>& blob, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        blob[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

void putFloat(std::vector<uint8_t>& blob, size_t offset, float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    putInt(blob, offset, bits);
}

TEST(SiftTemplate, OneKeypointBlobIsLaidOutLittleEndian)
{
    FtrTemplateSIFT t;
    fill(t, 1);
    const std::vector<uint8_t> blob = save(t);
    ASSERT_EQ(blob.size(), 164u);
    const uint8_t header[20] = {2, 0, 0, 0, 164, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 128, 0, 0, 0};
    EXPECT_EQ(std::memcmp(blob.data(), header, 20), 0);
    float x, y, orientation, scale;
    std::memcpy(&x, &blob[20], 4);
    std::memcpy(&y, &blob[24], 4);
    std::memcpy(&orientation, &blob[28], 4);
    std::memcpy(&scale, &blob[32], 4);
    EXPECT_EQ(x, 10.5f);
    EXPECT_EQ(y, 20.25f);
    EXPECT_EQ(orientation, -3.0f);
    EXPECT_EQ(scale, 1.6f);
    EXPECT_EQ(blob[36], 0);
    EXPECT_EQ(blob[163], 127);
}

TEST(SiftTemplate, SaveLoadSaveIsByteIdentical)
{
    for (int count : {0, 1, 11, 300}) {
        FtrTemplateSIFT original;
        fill(original, count);
        const std::vector<uint8_t> blob = save(original);
        FtrTemplateSIFT loaded;
        int consumed = 0;
        ASSERT_EQ(loaded.Load(blob.data(), static_cast<int>(blob.size()), &consumed), TX_OK) << count;
        EXPECT_EQ(consumed, static_cast<int>(blob.size()));
        int size = 0;
        EXPECT_EQ(loaded.GetSize(&size), TX_OK);
        EXPECT_EQ(size, consumed);
        EXPECT_EQ(save(loaded), blob) << count;
        void* record = nullptr;
        ASSERT_EQ(loaded.GetData(&record), TX_OK);
        EXPECT_EQ(std::memcmp(record, blob.data(), blob.size()), 0);
    }
}

TEST(SiftTemplate, LoadReadsOnlyTheSizeWordsBytesOfALongerBuffer)
{
    FtrTemplateSIFT original;
    fill(original, 3);
    std::vector<uint8_t> blob = save(original);
    const size_t size = blob.size();
    blob.resize(size + 50, 0xEE);
    FtrTemplateSIFT loaded;
    int consumed = 0;
    ASSERT_EQ(loaded.Load(blob.data(), static_cast<int>(blob.size()), &consumed), TX_OK);
    EXPECT_EQ(consumed, static_cast<int>(size));
}

TEST(SiftTemplate, LoadIgnoresTheTypeWordsAndWritesItsOwn)
{
    FtrTemplateSIFT original;
    fill(original, 2);
    std::vector<uint8_t> blob = save(original);
    putInt(blob, 0, 77);
    putInt(blob, 8, 99);
    FtrTemplateSIFT loaded;
    int consumed = 0;
    ASSERT_EQ(loaded.Load(blob.data(), static_cast<int>(blob.size()), &consumed), TX_OK);
    int type = 0, sub = 0;
    loaded.GetTypeId(&type);
    loaded.GetSubTypeId(&sub);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(sub, 1);
}

struct CorruptBlob {
    const char* name;
    void (*mutate)(std::vector<uint8_t>& blob, int* bufferSize);
    int expected;
};

// A blob of 2 keypoints is 308 bytes: header, 4 x 8 bytes of floats, 256 descriptor bytes.
const CorruptBlob kCorruptBlobs[] = {
    {"count -1", [](std::vector<uint8_t>& b, int*) { putInt(b, 12, -1); }, TX_ERROR_INVALID_FORMAT},
    {"count 2^28 (size overflows 32 bits)", [](std::vector<uint8_t>& b, int*) { putInt(b, 12, 1 << 28); }, TX_ERROR_INVALID_FORMAT},
    {"count 2^28 with its 32-bit wrapped size",
     [](std::vector<uint8_t>& b, int*) {
         putInt(b, 12, 1 << 28);
         putInt(b, 4, static_cast<int32_t>(static_cast<uint32_t>(20 + (int64_t{1} << 28) * 144)));
     },
     TX_ERROR_INVALID_FORMAT},
    {"count 3 with its true size", [](std::vector<uint8_t>& b, int*) { putInt(b, 12, 3); putInt(b, 4, 20 + 3 * 144); }, TX_ERROR_END_OF_STREAM},
    {"descriptor length 100", [](std::vector<uint8_t>& b, int*) { putInt(b, 16, 100); putInt(b, 4, 20 + 2 * 116); }, TX_ERROR_INVALID_FORMAT},
    {"descriptor length -16", [](std::vector<uint8_t>& b, int*) { putInt(b, 16, -16); putInt(b, 4, 20); }, TX_ERROR_INVALID_FORMAT},
    {"size word + 1", [](std::vector<uint8_t>& b, int*) { putInt(b, 4, 309); }, TX_ERROR_INVALID_FORMAT},
    {"size word - 1", [](std::vector<uint8_t>& b, int*) { putInt(b, 4, 307); }, TX_ERROR_INVALID_FORMAT},
    {"size word below the arrays", [](std::vector<uint8_t>& b, int*) { putInt(b, 4, 40); }, TX_ERROR_INVALID_FORMAT},
    {"buffer one byte short", [](std::vector<uint8_t>&, int* size) { *size = 307; }, TX_ERROR_END_OF_STREAM},
    {"buffer of 19 bytes", [](std::vector<uint8_t>&, int* size) { *size = 19; }, TX_ERROR_INVALID_ARGUMENT},
    {"negative buffer size", [](std::vector<uint8_t>&, int* size) { *size = -1; }, TX_ERROR_INVALID_ARGUMENT},
    {"x NaN", [](std::vector<uint8_t>& b, int*) { putFloat(b, 20, std::numeric_limits<float>::quiet_NaN()); }, TX_ERROR_INVALID_FORMAT},
    {"y infinite", [](std::vector<uint8_t>& b, int*) { putFloat(b, 28 + 4, std::numeric_limits<float>::infinity()); }, TX_ERROR_INVALID_FORMAT},
    {"orientation NaN", [](std::vector<uint8_t>& b, int*) { putFloat(b, 36, std::numeric_limits<float>::quiet_NaN()); }, TX_ERROR_INVALID_FORMAT},
    {"scale 0", [](std::vector<uint8_t>& b, int*) { putFloat(b, 44, 0.0f); }, TX_ERROR_INVALID_FORMAT},
    {"scale negative", [](std::vector<uint8_t>& b, int*) { putFloat(b, 48, -1.0f); }, TX_ERROR_INVALID_FORMAT},
};

TEST(SiftTemplate, CorruptBlobsAnswerTheirCodeAndLeaveAnEmptyUsableObject)
{
    FtrTemplateSIFT good;
    fill(good, 2);
    const std::vector<uint8_t> original = save(good);
    ASSERT_EQ(original.size(), 308u);
    for (const CorruptBlob& row : kCorruptBlobs) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> blob = original;
        int bufferSize = static_cast<int>(blob.size());
        row.mutate(blob, &bufferSize);
        FtrTemplateSIFT t;
        fill(t, 5);   // a failed load must also drop what was there before
        int consumed = -7;
        EXPECT_EQ(t.Load(blob.data(), bufferSize, &consumed), row.expected);
        EXPECT_EQ(consumed, -7);
        EXPECT_TRUE(t.IsEmpty());
        int count = -1, size = -1, usable = -1;
        EXPECT_EQ(t.GetKeypointCount(&count), TX_OK);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(t.GetSize(&size), TX_OK);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(t.IsUsable(&usable), TX_OK);
        EXPECT_EQ(usable, 0);
        uint8_t out[64];
        int written = 0;
        EXPECT_EQ(t.Save(out, sizeof out, &written), TX_ERROR_INVALID_FORMAT);
        // ... and it loads a good blob again.
        EXPECT_EQ(t.Load(original.data(), static_cast<int>(original.size()), &consumed), TX_OK);
        EXPECT_EQ(save(t), original);
    }
}

TEST(SiftTemplate, NullArgumentsAnswerMinus11AndEmptyTheTemplate)
{
    FtrTemplateSIFT t;
    fill(t, 2);
    const std::vector<uint8_t> blob = save(t);
    int size = 0;
    EXPECT_EQ(t.Load(nullptr, 308, &size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_TRUE(t.IsEmpty());
    fill(t, 2);
    EXPECT_EQ(t.Load(blob.data(), 308, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_TRUE(t.IsEmpty());
    fill(t, 2);
    std::vector<uint8_t> out(308);
    EXPECT_EQ(t.Save(nullptr, 308, &size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.Save(out.data(), 308, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.GetSize(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.GetSubTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.GetData(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.GetKeypointCount(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(t.IsUsable(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_FALSE(t.IsEmpty());
}

TEST(SiftTemplate, SaveRefusesSmallOrNegativeBuffers)
{
    FtrTemplateSIFT t;
    fill(t, 1);
    std::vector<uint8_t> out(200);
    int written = 0;
    for (int bufferSize : {19, 163, -1, std::numeric_limits<int>::min()})
        EXPECT_EQ(t.Save(out.data(), bufferSize, &written), TX_ERROR_INVALID_ARGUMENT) << bufferSize;
    EXPECT_EQ(t.Save(out.data(), 164, &written), TX_OK);
    EXPECT_EQ(written, 164);
}

TEST(SiftTemplate, UsableFromElevenKeypoints)
{
    const struct {
        int count;
        int usable;
    } rows[] = {{0, 0}, {10, 0}, {11, 1}};
    for (const auto& row : rows) {
        FtrTemplateSIFT t;
        fill(t, row.count);
        int usable = -1;
        ASSERT_EQ(t.IsUsable(&usable), TX_OK);
        EXPECT_EQ(usable, row.usable) << row.count;
    }
}

TEST(SiftTemplate, GetKeypointChecksTheIndex)
{
    FtrTemplateSIFT t;
    fill(t, 3);
    float x, y, orientation, scale;
    EXPECT_EQ(t.GetKeypoint(2, &x, &y, &orientation, &scale), TX_OK);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, 24.25f);
    EXPECT_FLOAT_EQ(orientation, -2.8f);
    EXPECT_EQ(scale, 3.6f);
    EXPECT_EQ(t.GetKeypoint(3, &x, &y, &orientation, &scale), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(t.GetKeypoint(-1, &x, &y, &orientation, &scale), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
}

TEST(SiftTemplate, AllocateOnlyGrowsAndAlignsTheArrays)
{
    FtrTemplateSIFT t;
    ASSERT_EQ(t.Allocate(5, kD), TX_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.X()) % 16, 0u);
    const float* firstX = t.X();
    t.X()[0] = 42.0f;
    ASSERT_EQ(t.Allocate(3, kD), TX_OK);   // smaller: the block stays, old contents too
    EXPECT_EQ(t.X(), firstX);
    EXPECT_EQ(t.X()[0], 42.0f);
    int size = 0;
    t.GetSize(&size);
    EXPECT_EQ(size, 20 + 3 * 144);
    ASSERT_EQ(t.Allocate(50, kD), TX_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.X()) % 16, 0u);
    t.GetSize(&size);
    EXPECT_EQ(size, 20 + 50 * 144);
    EXPECT_EQ(t.Allocate(-1, kD), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.Allocate(1 << 28, kD), TX_ERROR_OUT_OF_MEMORY);
    EXPECT_TRUE(t.IsEmpty());
}

TEST(SiftTemplate, CopyFromCopiesTheRecordAndRefusesAnEmptySource)
{
    FtrTemplateSIFT source;
    fill(source, 12);
    FtrTemplateSIFT copy;
    fill(copy, 40);
    ASSERT_EQ(copy.CopyFrom(source), TX_OK);
    EXPECT_EQ(save(copy), save(source));
    ASSERT_EQ(copy.CopyFrom(copy), TX_OK);
    EXPECT_EQ(save(copy), save(source));
    FtrTemplateSIFT empty;
    EXPECT_EQ(copy.CopyFrom(empty), TX_ERROR_NULL_ARGUMENT);
}

TEST(SiftTemplate, TypeIdsAreTwoAndOne)
{
    FtrTemplateSIFT t;
    fill(t, 1);
    int type = 0, sub = 0;
    EXPECT_EQ(t.GetTypeId(&type), TX_OK);
    EXPECT_EQ(t.GetSubTypeId(&sub), TX_OK);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(sub, 1);
}

}  // namespace
