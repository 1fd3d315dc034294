// The frame record and the capability record.
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

#include "TxCore.h"
#include "camera/frame_records.h"
#include "win32/text.h"

// ------------------------------------------------------------ FrameImageData

namespace {
// Counts frame records constructed and not yet destroyed, across all threads.
std::atomic<int64_t> liveFrames{0};
}

int64_t FrameImageData::LiveCount()
{
    return liveFrames;
}

FrameImageData::FrameImageData()
{
    std::memset(planes_, 0, sizeof planes_);
    ++liveFrames;
}

// The count drops on every destruction; destroyed_ then makes the freeing below run at most once
// for this object.
FrameImageData::~FrameImageData()
{
    --liveFrames;
    if (destroyed_)
        return;
    destroyed_ = 1;
    // Data and image are freed only by a record that owns them; a record over a sample buffer
    // leaves them alone.
    if (ownsData_) {
        ownsData_ = 0;
        TxFree(data_);
        TxImageFree(image_);
        data_ = nullptr;
        image_ = nullptr;
    }
}

FramePlane* FrameImageData::GetPlane(int i)
{
    // An out-of-range index gives null rather than a pointer past the plane array.
    return i >= 0 && i < kFramePlaneCount ? &planes_[i] : nullptr;
}

int FrameImageData::SetPlane(const FramePlane* plane, int i)
{
    // 2 reports a null plane or an index outside the plane array; 0 reports a copied plane.
    if (!plane || i < 0 || i >= kFramePlaneCount)
        return 2;
    std::memcpy(&planes_[i], plane, sizeof(FramePlane));
    return 0;
}

void FrameImageData::Release()
{
    // A frame over memory it does not own (a grabber's record over a
    // sample buffer) belongs to whoever made it.
    if (ownsData_ && !destroyed_)
        delete this;
}

void FrameImageData::CopyFrom(IFrameImageData* other)
{
    // Copying from null or from itself does nothing.
    if (!other || other == this)
        return;
    timeStamp_ = other->GetTimeStamp();
    frequency_ = other->GetFrequency();
    deviceIndex_ = other->GetDeviceIndex();
    // The data pointer is shared, not duplicated, and the ownership flag is copied as it stands;
    // no image pointer is taken over.
    data_ = other->GetData();
    spare_ = other->GetSpare();
    dataSize_ = other->GetDataSize();
    ownsData_ = other->GetOwnsData() ? 1 : 0;
    planeCount_ = other->GetPlaneCount();
    // Only planes that the other record returns are copied; the rest keep their values.
    for (int i = 0; i < kFramePlaneCount; ++i)
        if (const FramePlane* p = other->GetPlane(i))
            planes_[i] = *p;
}

IFrameImageData* FrameImageData::Clone()
{
    IFrameImageData* clone = NewFrame();
    clone->CopyFrom(this);
    // The data stays this frame's: two owners would free it twice.
    clone->SetOwnsData(false);
    return clone;
}

IFrameImageData* FrameImageData::NewFrame()
{
    return new FrameImageData();
}

// ---------------------------------------------------- MultipletCapabilities

namespace {

// Frees every array of a channel and resets it to an empty record. CurrentFormat -1 means no
// format is current, which IsCurrentFormat relies on.
void freeChannel(MultipletChannel& c)
{
    delete[] c.Rates;
    delete[] c.Widths;
    delete[] c.Heights;
    delete[] c.BitCounts;
    delete[] c.Compressions;
    delete[] c.Planes;
    delete[] c.Name;
    c = MultipletChannel{};
    c.CurrentFormat = -1;
}

// Returns the characters needed, including the terminator, so a call with a null buffer measures
// and a second call fills. Null text counts as empty and needs 1, and the buffer must hold the
// returned count.
int copyWide(const wchar_t* text, wchar_t* buffer)
{
    const size_t length = text ? std::wcslen(text) : 0;
    if (buffer) {
        if (text)
            std::wmemcpy(buffer, text, length + 1);
        else
            buffer[0] = 0;
    }
    return int(length + 1);
}

// The count is the bytes of the ANSI conversion plus the terminator. It can differ from the wide
// length when a character takes two bytes.
int copyNarrow(const wchar_t* text, char* buffer)
{
    const std::string narrow = win32::WideToMultiByte(win32::kCodePageAnsi, text ? text : L"");
    if (buffer)
        std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    return int(narrow.size() + 1);
}

}  // namespace

MultipletCapabilities::MultipletCapabilities(int channelCount, const wchar_t* name)
{
    // A longer name is cut to kNameLength - 1 characters and terminated.
    if (name) {
        std::wcsncpy(name_, name, kNameLength - 1);
        name_[kNameLength - 1] = 0;
    }
    channelCount_ = channelCount;
    // A count of zero or less allocates no channels, so Channel rejects every index while
    // channelCount_ keeps the value given.
    if (channelCount > 0) {
        channels_ = new MultipletChannel[channelCount]{};
        channelArrayCount_ = channelCount;
        for (int i = 0; i < channelCount; ++i)
            channels_[i].CurrentFormat = -1;
    }
}

MultipletCapabilities::~MultipletCapabilities()
{
    for (int i = 0; i < channelArrayCount_; ++i)
        freeChannel(channels_[i]);
    delete[] channels_;
}

MultipletChannel* MultipletCapabilities::Channel(int channel)
{
    // Bounds come from the allocated array, not from channelCount_.
    return channel >= 0 && channel < channelArrayCount_ ? &channels_[channel] : nullptr;
}

bool MultipletCapabilities::SetChannelName(int channel, const wchar_t* name)
{
    MultipletChannel* c = Channel(channel);
    if (!c)
        return false;
    // The old name is freed first. A null name is stored as an empty string, so Name is non-null
    // after a success.
    delete[] c->Name;
    const size_t length = name ? std::wcslen(name) : 0;
    c->Name = new wchar_t[length + 1];
    if (name)
        std::wmemcpy(c->Name, name, length + 1);
    else
        c->Name[0] = 0;
    return true;
}

bool MultipletCapabilities::SetFormatCount(int channel, int count)
{
    MultipletChannel* c = Channel(channel);
    if (!c || count < 0)
        return false;
    // Name and InUse survive the reset: Name is detached first so freeChannel does not delete it,
    // then both are put back. CurrentFormat returns to -1.
    wchar_t* name = c->Name;
    const uint8_t inUse = c->InUse;
    c->Name = nullptr;
    freeChannel(*c);
    c->Name = name;
    c->InUse = inUse;
    c->FormatCount = count;
    // A count of 0 leaves the arrays null. GetFormatDetails checks for that, and the other
    // accessors never reach the arrays because FormatCount is 0.
    if (count > 0) {
        c->Rates = new float[count]{};
        c->Widths = new int32_t[count]{};
        c->Heights = new int32_t[count]{};
        c->BitCounts = new int32_t[count]{};
        c->Compressions = new int32_t[count]{};
        c->Planes = new int32_t[count]{};
    }
    return true;
}

bool MultipletCapabilities::SetFormat(int channel, int format, float rate, int width, int height, int bitCount,
                                      int compression, int planes)
{
    MultipletChannel* c = Channel(channel);
    if (!c || format < 0 || format >= c->FormatCount)
        return false;
    // SetFormatCount sized every array to FormatCount, so the index check above keeps these writes
    // inside them.
    c->Rates[format] = rate;
    c->Widths[format] = width;
    c->Heights[format] = height;
    c->BitCounts[format] = bitCount;
    c->Compressions[format] = compression;
    c->Planes[format] = planes;
    return true;
}

int MultipletCapabilities::GetNameA(char* buffer)
{
    return copyNarrow(name_, buffer);
}

int MultipletCapabilities::GetNameW(wchar_t* buffer)
{
    return copyWide(name_, buffer);
}

int MultipletCapabilities::GetChannelNameA(int channel, char* buffer)
{
    MultipletChannel* c = Channel(channel);
    // -1 for a bad channel, otherwise the byte count copyNarrow returns.
    return c ? copyNarrow(c->Name, buffer) : -1;
}

int MultipletCapabilities::GetChannelNameW(int channel, wchar_t* buffer)
{
    MultipletChannel* c = Channel(channel);
    return c ? copyWide(c->Name, buffer) : -1;
}

int MultipletCapabilities::GetFormatCount(int channel)
{
    MultipletChannel* c = Channel(channel);
    return c ? c->FormatCount : -1;
}

bool MultipletCapabilities::IsChannelInUse(int channel)
{
    MultipletChannel* c = Channel(channel);
    return c && c->InUse != 0;
}

bool MultipletCapabilities::IsCurrentFormat(int channel, int format)
{
    MultipletChannel* c = Channel(channel);
    // A channel with no current format holds -1, which the range check keeps from matching.
    return c && format >= 0 && format < c->FormatCount && c->CurrentFormat == format;
}

int MultipletCapabilities::GetFormatSize(int channel, int format, int* pWidth, int* pHeight)
{
    MultipletChannel* c = Channel(channel);
    // Both outputs are required here, whereas GetFormatDetails fills only the outputs it is given.
    if (!c || format < 0 || format >= c->FormatCount || !pWidth || !pHeight)
        return -1;
    *pWidth = c->Widths[format];
    *pHeight = c->Heights[format];
    return 0;
}

int MultipletCapabilities::GetFormatRate(int channel, int format, float* pRate)
{
    MultipletChannel* c = Channel(channel);
    if (!c || format < 0 || format >= c->FormatCount || !pRate)
        return -1;
    *pRate = c->Rates[format];
    return 0;
}

int MultipletCapabilities::GetFormatDetails(int channel, int format, int* pBitCount, int* pPlanes, int* pCompression)
{
    MultipletChannel* c = Channel(channel);
    if (!c || format < 0 || format >= c->FormatCount)
        return -1;
    if (pBitCount && c->BitCounts)
        *pBitCount = c->BitCounts[format];
    if (pPlanes && c->Planes)
        *pPlanes = c->Planes[format];
    if (pCompression && c->Compressions)
        *pCompression = c->Compressions[format];
    return 0;
}
