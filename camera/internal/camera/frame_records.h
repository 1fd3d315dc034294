// camera/frame_records.h - the records that travel between the grabbers and
// the capturer: one grabbed frame (FrameImageData) and one device's capture
// formats (MultipletCapabilities). Plain heap objects, not reference counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TxImages.h"

// One plane of a frame: 24 bytes, the same in every producer.
struct FramePlane {
    uint16_t Width;
    uint16_t Height;
    uint16_t Stride;        // bytes per row
    uint16_t Padding;       // stride minus the bytes of the pixels
    uint8_t BitCount;
    uint8_t One;            // always 1
    uint8_t Planes;
    uint8_t Zero;           // always 0
    uint32_t Size;          // stride x height
    int32_t XPelsPerMeter;
    int32_t YPelsPerMeter;
};
static_assert(sizeof(FramePlane) == 24);
static_assert(offsetof(FramePlane, Size) == 12);

constexpr int kFramePlaneCount = 16;

class IFrameImageData {
public:
    virtual int64_t GetTimeStamp() = 0;                 // 0
    virtual int64_t GetFrequency() = 0;                 // 1
    virtual int64_t GetDeviceIndex() = 0;               // 2
    virtual int32_t GetSpare() = 0;                     // 3
    virtual void* GetData() = 0;                        // 4
    virtual TxImage* GetImage() = 0;                    // 5
    virtual int32_t GetDataSize() = 0;                  // 6
    // Plane i's descriptor; null for i outside 0..15.
    virtual FramePlane* GetPlane(int i) = 0;            // 7
    virtual int32_t GetPlaneCount() = 0;                // 8
    virtual bool GetOwnsData() = 0;                     // 9
    virtual void SetTimeStamp(int64_t value) = 0;       // 10
    virtual void SetFrequency(int64_t value) = 0;       // 11
    virtual void SetDeviceIndex(int64_t value) = 0;     // 12
    virtual void SetSpare(int32_t value) = 0;           // 13
    virtual void SetData(void* data) = 0;               // 14
    virtual void SetImage(TxImage* image) = 0;          // 15
    virtual void SetDataSize(int32_t value) = 0;        // 16
    virtual void SetOwnsData(bool owns) = 0;            // 17
    // Copies 24 bytes into plane i: 0, or 2 for i outside 0..15 or a null descriptor.
    virtual int SetPlane(const FramePlane* plane, int i) = 0;  // 18
    virtual void SetPlaneCount(int32_t value) = 0;      // 19
    // Deletes an owning frame (once); a frame over memory it does not own is left alone.
    virtual void Release() = 0;                         // 20
    // A new frame sharing data and descriptors; it never owns the data.
    virtual IFrameImageData* Clone() = 0;               // 21
    virtual void CopyFrom(IFrameImageData* other) = 0;  // 22
    // A new empty heap frame.
    virtual IFrameImageData* NewFrame() = 0;            // 23
    virtual ~IFrameImageData() = default;               // 24
};

class FrameImageData : public IFrameImageData {
public:
    FrameImageData();
    ~FrameImageData() override;

    int64_t GetTimeStamp() override { return timeStamp_; }
    int64_t GetFrequency() override { return frequency_; }
    int64_t GetDeviceIndex() override { return deviceIndex_; }
    int32_t GetSpare() override { return spare_; }
    void* GetData() override { return data_; }
    TxImage* GetImage() override { return image_; }
    int32_t GetDataSize() override { return dataSize_; }
    FramePlane* GetPlane(int i) override;
    int32_t GetPlaneCount() override { return planeCount_; }
    bool GetOwnsData() override { return ownsData_ != 0; }
    void SetTimeStamp(int64_t value) override { timeStamp_ = value; }
    void SetFrequency(int64_t value) override { frequency_ = value; }
    void SetDeviceIndex(int64_t value) override { deviceIndex_ = value; }
    void SetSpare(int32_t value) override { spare_ = value; }
    void SetData(void* data) override { data_ = data; }
    void SetImage(TxImage* image) override { image_ = image; }
    void SetDataSize(int32_t value) override { dataSize_ = value; }
    void SetOwnsData(bool owns) override { ownsData_ = owns ? 1 : 0; }
    int SetPlane(const FramePlane* plane, int i) override;
    void SetPlaneCount(int32_t value) override { planeCount_ = value; }
    void Release() override;
    IFrameImageData* Clone() override;
    void CopyFrom(IFrameImageData* other) override;
    IFrameImageData* NewFrame() override;

    // Frame records alive in the process, for tests of bounded memory.
    static int64_t LiveCount();

private:
    int64_t timeStamp_ = 0;
    int64_t frequency_ = 0;
    int64_t deviceIndex_ = 0;
    void* data_ = nullptr;
    int32_t spare_ = 0;
    int32_t dataSize_ = 0;
    FramePlane planes_[kFramePlaneCount];
    uint8_t ownsData_ = 0;
    uint8_t destroyed_ = 0;
    TxImage* image_ = nullptr;
    int32_t planeCount_ = 0;
};

// A device's capture formats per channel. Out-of-range channel or format
// arguments give -1 (false for the two flags).
class IMultipletCapabilities {
public:
    virtual int GetChannelCount() = 0;                                          // 0
    // Name length + 1; the name is copied when buffer is not null.
    virtual int GetNameA(char* buffer) = 0;                                     // 1
    virtual int GetNameW(wchar_t* buffer) = 0;                                  // 2
    virtual int GetChannelNameA(int channel, char* buffer) = 0;                 // 3
    virtual int GetChannelNameW(int channel, wchar_t* buffer) = 0;              // 4
    virtual int GetFormatCount(int channel) = 0;                                // 5
    virtual bool IsChannelInUse(int channel) = 0;                               // 6
    virtual bool IsCurrentFormat(int channel, int format) = 0;                  // 7
    virtual int GetFormatSize(int channel, int format, int* pWidth, int* pHeight) = 0;     // 8
    virtual int GetFormatRate(int channel, int format, float* pRate) = 0;                   // 9
    virtual int GetFormatDetails(int channel, int format, int* pBitCount, int* pPlanes,
                                 int* pCompression) = 0;                                    // 10
    virtual void Release() = 0;                                                  // 11
    virtual ~IMultipletCapabilities() = default;                                 // 12
};

struct MultipletChannel {
    int32_t FormatCount;
    int32_t CurrentFormat;  // -1 none
    float* Rates;
    int32_t* Widths;
    int32_t* Heights;
    int32_t* BitCounts;
    int32_t* Compressions;
    int32_t* Planes;
    uint8_t InUse;
    wchar_t* Name;
};

class MultipletCapabilities : public IMultipletCapabilities {
public:
    // A negative count gives no channel array.
    MultipletCapabilities(int channelCount, const wchar_t* name);
    ~MultipletCapabilities() override;
    MultipletCapabilities(const MultipletCapabilities&) = delete;
    MultipletCapabilities& operator=(const MultipletCapabilities&) = delete;

    int GetChannelCount() override { return channelCount_; }
    int GetNameA(char* buffer) override;
    int GetNameW(wchar_t* buffer) override;
    int GetChannelNameA(int channel, char* buffer) override;
    int GetChannelNameW(int channel, wchar_t* buffer) override;
    int GetFormatCount(int channel) override;
    bool IsChannelInUse(int channel) override;
    bool IsCurrentFormat(int channel, int format) override;
    int GetFormatSize(int channel, int format, int* pWidth, int* pHeight) override;
    int GetFormatRate(int channel, int format, float* pRate) override;
    int GetFormatDetails(int channel, int format, int* pBitCount, int* pPlanes, int* pCompression) override;
    void Release() override { delete this; }

    // For the producers that fill the record.
    MultipletChannel* Channel(int channel);
    bool SetChannelName(int channel, const wchar_t* name);
    // (Re)allocates the channel's format arrays, zeroed; current index -1.
    bool SetFormatCount(int channel, int count);
    bool SetFormat(int channel, int format, float rate, int width, int height, int bitCount, int compression,
                   int planes);

    static constexpr int kNameLength = 64;

private:
    MultipletChannel* channels_ = nullptr;
    int channelArrayCount_ = 0;
    wchar_t name_[kNameLength] = {};
    int32_t channelCount_ = 0;
};
