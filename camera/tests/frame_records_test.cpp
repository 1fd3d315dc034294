// Frame and capability records.
#include <cstring>

#include <gtest/gtest.h>

#include "TxCore.h"
#include "camera/frame_records.h"

namespace {

// An owning frame with data and an image over it.
FrameImageData* owningFrame()
{
    auto* f = new FrameImageData();
    void* data = nullptr;
    EXPECT_EQ(TxAlloc(64, &data), TX_OK);
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateWrapper(txpfRgb, 4, 4, 16, 0, 0, data, 0, &image), TX_OK);
    f->SetData(data);
    f->SetDataSize(64);
    f->SetImage(image);
    f->SetOwnsData(true);
    return f;
}

}  // namespace

TEST(FrameRecords, ReleaseDeletesOnlyOwningFrames)
{
    // LiveCount is the number of FrameImageData objects alive, so every check here is taken
    // relative to the count at the start.
    const int64_t before = FrameImageData::LiveCount();
    uint8_t stackPixels[16];
    {
        FrameImageData borrowed;  // a grabber's record over a sample buffer
        borrowed.SetData(stackPixels);
        // Release leaves a non-owning frame alive, which a frame on the stack needs; the count
        // drops only when the scope ends.
        borrowed.Release();       // left alone: it owns nothing
        EXPECT_EQ(FrameImageData::LiveCount(), before + 1);
    }
    EXPECT_EQ(FrameImageData::LiveCount(), before);
    FrameImageData* owner = owningFrame();
    // An owning frame deletes itself on Release, along with its data and image.
    owner->Release();  // frees data and image once (the sanitizer build checks)
    EXPECT_EQ(FrameImageData::LiveCount(), before);
}

TEST(FrameRecords, CloneNeverOwns)
{
    FrameImageData* owner = owningFrame();
    owner->SetTimeStamp(77);
    owner->SetFrequency(1000);
    owner->SetDeviceIndex(3);
    owner->SetPlaneCount(1);
    FramePlane p{};
    p.Width = 4;
    p.Size = 64;
    owner->SetPlane(&p, 0);
    // The clone copies stamps, device, planes and the data pointer, but not ownership or the
    // image.
    IFrameImageData* clone = owner->Clone();
    EXPECT_FALSE(clone->GetOwnsData());
    EXPECT_EQ(clone->GetData(), owner->GetData());
    EXPECT_EQ(clone->GetTimeStamp(), 77);
    EXPECT_EQ(clone->GetFrequency(), 1000);
    EXPECT_EQ(clone->GetDeviceIndex(), 3);
    EXPECT_EQ(clone->GetPlane(0)->Size, 64u);
    EXPECT_EQ(clone->GetImage(), nullptr);  // the image is not shared
    delete clone;                           // must not free the owner's data
    // Writing all 64 bytes shows the data survived the clone's deletion.
    std::memset(owner->GetData(), 1, 64);   // still valid
    owner->Release();
}

TEST(FrameRecords, PlaneIndexesAreRangeChecked)
{
    FrameImageData f;
    FramePlane p{};
    p.Width = 640;
    struct Case {
        int index;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {15, true}, {16, false}, {1000, false}};
    // Planes 0 to 15 are valid; an index outside them gives a null GetPlane, and SetPlane refuses
    // it with 2.
    for (const Case& c : cases) {
        EXPECT_EQ(f.GetPlane(c.index) != nullptr, c.valid) << c.index;
        EXPECT_EQ(f.SetPlane(&p, c.index), c.valid ? 0 : 2) << c.index;
    }
    // A null plane is refused with 2 as well.
    EXPECT_EQ(f.SetPlane(nullptr, 0), 2);
    EXPECT_EQ(f.GetPlane(15)->Width, 640);
    // The plane record has a fixed size of 24 bytes.
    EXPECT_EQ(sizeof(FramePlane), 24u);
}

TEST(FrameRecords, NewFrameIsEmpty)
{
    FrameImageData f;
    // NewFrame returns a separate, empty frame that the caller deletes; its planes read as zero.
    IFrameImageData* n = f.NewFrame();
    EXPECT_EQ(n->GetData(), nullptr);
    EXPECT_EQ(n->GetImage(), nullptr);
    EXPECT_EQ(n->GetDataSize(), 0);
    EXPECT_FALSE(n->GetOwnsData());
    EXPECT_EQ(n->GetPlane(3)->Width, 0);
    delete n;
}

TEST(Capabilities, NamesAndNullBuffers)
{
    MultipletCapabilities caps(2, L"Camera Multiplet");
    caps.SetChannelName(0, L"Caméra");
    EXPECT_EQ(caps.GetChannelCount(), 2);
    // Lengths count the terminator: "Camera Multiplet" has 16 characters, plus 1 gives 17; a null
    // buffer only asks for the length.
    EXPECT_EQ(caps.GetNameW(nullptr), 17);
    EXPECT_EQ(caps.GetNameA(nullptr), 17);
    wchar_t wide[32];
    EXPECT_EQ(caps.GetNameW(wide), 17);
    EXPECT_STREQ(wide, L"Camera Multiplet");
    EXPECT_EQ(caps.GetChannelNameW(0, nullptr), 7);
    // "Caméra" is 6 wide characters plus the terminator (7), but 7 bytes plus the terminator (8)
    // in the narrow form.
    EXPECT_EQ(caps.GetChannelNameA(0, nullptr), 8);  // é takes two bytes in the narrow form
    char narrow[16];
    caps.GetChannelNameA(0, narrow);
    EXPECT_STREQ(narrow, "Caméra");
    EXPECT_EQ(caps.GetChannelNameW(1, nullptr), 1);  // no name yet: empty
    // Channel 2 is past the two channels, so -1, as for -1.
    EXPECT_EQ(caps.GetChannelNameW(2, nullptr), -1);
    EXPECT_EQ(caps.GetChannelNameW(-1, wide), -1);
    // A negative channel count is kept as -1, and format queries on it return -1.
    MultipletCapabilities none(-1, L"x");
    EXPECT_EQ(none.GetChannelCount(), -1);
    EXPECT_EQ(none.GetFormatCount(0), -1);
}

TEST(Capabilities, FormatQueriesOutOfRangeWriteNothing)
{
    MultipletCapabilities caps(1, L"Camera Multiplet");
    caps.SetFormatCount(0, 2);
    caps.SetFormat(0, 0, 30.f, 640, 480, 24, 0, 1);
    caps.SetFormat(0, 1, 15.f, 320, 240, 16, 0x32595559, 1);
    // CurrentFormat is set directly on the channel record, which is what IsCurrentFormat reads.
    caps.Channel(0)->CurrentFormat = 1;
    struct Case {
        int channel, format;
        int result;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {-1, 0, -1}, {1, 0, -1}, {0, 2, -1}, {0, -1, -1}};
    for (const Case& c : cases) {
        int w = -7, h = -7, bits = -7, planes = -7, compression = -7;
        float rate = -7;
        EXPECT_EQ(caps.GetFormatSize(c.channel, c.format, &w, &h), c.result);
        EXPECT_EQ(caps.GetFormatRate(c.channel, c.format, &rate), c.result);
        EXPECT_EQ(caps.GetFormatDetails(c.channel, c.format, &bits, &planes, &compression), c.result);
        // Every refused query leaves its outputs at -7, untouched.
        if (c.result < 0) {
            EXPECT_EQ(w, -7);
            EXPECT_EQ(h, -7);
            EXPECT_EQ(rate, -7);
            EXPECT_EQ(bits, -7);
        }
    }
    int w = 0, h = 0;
    // GetFormatSize refuses a null output with -1, while GetFormatDetails fills only the outputs
    // it is given.
    EXPECT_EQ(caps.GetFormatSize(0, 0, nullptr, &h), -1);
    EXPECT_EQ(caps.GetFormatSize(0, 1, &w, &h), 0);
    EXPECT_EQ(w, 320);
    int compression = 0;
    caps.GetFormatDetails(0, 1, nullptr, nullptr, &compression);
    // The compression value passes through SetFormat and GetFormatDetails unchanged.
    EXPECT_EQ(compression, 0x32595559);
    EXPECT_TRUE(caps.IsCurrentFormat(0, 1));
    EXPECT_FALSE(caps.IsCurrentFormat(0, 0));
    // A channel outside the range is never the current format or in use.
    EXPECT_FALSE(caps.IsCurrentFormat(3, 1));
    EXPECT_FALSE(caps.IsChannelInUse(0));
    EXPECT_FALSE(caps.IsChannelInUse(-1));
}
