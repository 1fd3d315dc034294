// FileCapturer: the list of files a capturer reads, and FileGrabberObj, the
// wrapper through which the capturer opens a list position as a device.
#include <memory>
#include <string>
#include <vector>

#include "camera/file_capturer.h"
#include "camera/simple_enumerator.h"
#include "file_grabber.h"
#include "win32/text.h"

namespace {

// Thrown as an int for a list index or position outside the file list. None of the interface
// methods below catch it, so it reaches their caller.
constexpr int kNoSuchFile = 1;
// Length in characters assumed for the caller's name buffers, because GetFileNameA and
// GetFileNameW take no size.
constexpr int kNameBufferLength = 256;

// grabber owns the file grabber object, which the FileCapturer destructor releases. file is that
// same object's IFileGrabber interface.
struct FileEntry {
    IBCommonObj* grabber;
    IFileGrabber* file;
};
using FileList = std::vector<FileEntry>;

// Rebuilds a signed 64-bit value from two 32-bit halves. For example, low 0x10 with high -1 gives
// 0xFFFFFFFF00000010, which is -4294967280.
int64_t joined(uint32_t low, int32_t high) { return int64_t((uint64_t(uint32_t(high)) << 32) | low); }

// Presents the whole file list as one grabber whose device numbers are list positions. It keeps a
// pointer to the list rather than a copy, so files added later are visible, and the owning
// FileCapturer must outlive it.
class FileGrabberObj final : public IVideoGrabber2, public IBCommonObj {
public:
    explicit FileGrabberObj(FileList* files)
        : enumerator_("IVideoGrabber2", "1.0",
                      {"IVideoGrabber2", "IVideoGrabber2Properties", "IVideoGrabber2Capabilities",
                       "IVideoGrabber2Utilities"}),
          files_(files)
    {
    }

    const char* GetName() override { return "IVideoGrabber2"; }
    const char* GetVersion() override { return "1.0"; }
    const char* GetErrorText(int) override { return kGrabberErrorText; }
    const char* GetLastErrorText() override { return kGrabberErrorText; }
    int GetLastError() override { return 0; }

    void* QueryInterface(const char* name) override
    {
        // Its own interfaces come first. Any other name is asked of the file grabber at the last
        // position given to Open, or at position 0 before any Open.
        if (void* own = BFindInterface(name, {{"IVideoGrabber2", static_cast<IVideoGrabber2*>(this)},
                                              {"Enumerator", static_cast<IBEnumerator*>(&enumerator_)}}))
            return own;
        // Capabilities, utilities and the rest are the file grabber's.
        if (position_ < 0 || position_ >= int(files_->size()))
            return nullptr;
        return (*files_)[std::size_t(position_)].grabber->QueryInterface(name);
    }
    void Release() override { delete this; }

    int OpenWithFormatIndex(int position, int channel, int formatIndex, float rate, int width, int height,
                            IVideoCallback* callback) override
    {
        return target(position)->OpenWithFormatIndex(position, channel, formatIndex, rate, width, height, callback);
    }
    int Open(int position, int channel, float rate, int width, int height, IVideoCallback* callback) override
    {
        return target(position)->Open(position, channel, rate, width, height, callback);
    }
    // These four return -2 until an Open has found a grabber. They then forward to that grabber.
    int Start() override { return opened_ ? opened_->Start() : -2; }
    int Stop() override { return opened_ ? opened_->Stop() : -2; }
    int Pause() override { return opened_ ? opened_->Pause() : -2; }
    int Resume() override { return opened_ ? opened_->Resume() : -2; }

private:
    // The position is stored before it is checked, so QueryInterface follows even a rejected
    // position and then answers nothing outside the list.
    IVideoGrabber2* target(int position)
    {
        position_ = position;
        if (position < 0 || position >= int(files_->size()))
            throw int(kNoSuchFile);
        // A failed lookup also overwrites the grabber opened earlier with null, so Start and the
        // rest return -2 afterwards.
        opened_ = static_cast<IVideoGrabber2*>((*files_)[std::size_t(position)].grabber->QueryInterface("IVideoGrabber2"));
        if (!opened_)
            throw int(kNoSuchFile);
        return opened_;
    }

    BSimpleEnumerator enumerator_;
    FileList* files_;
    IVideoGrabber2* opened_ = nullptr;
    int position_ = 0;
};

// Holds the file grabbers, one per added file. AttachCapturer makes the capturer build its
// grabbers through makeGrabber, so each device the capturer opens is a position in this list.
class FileCapturer final : public IFileCapturerConfig, public IBCommonObj {
public:
    FileCapturer() : enumerator_("", "", {}) {}
    // Releases every file grabber. A FileGrabberObj made from this object still points at files_,
    // so it must be gone before this destructor runs.
    ~FileCapturer() override
    {
        for (FileEntry& e : files_)
            e.grabber->Release();
    }

    const char* GetName() override { return "IFileCapturerConfig"; }
    const char* GetVersion() override { return "1.0"; }
    const char* GetErrorText(int) override { return "Error retreaving error description"; }
    const char* GetLastErrorText() override { return "Error retreaving error description"; }
    int GetLastError() override { return 0; }

    void* QueryInterface(const char* name) override
    {
        return BFindInterface(name, {{"IFileCapturerConfig", static_cast<IFileCapturerConfig*>(this)},
                                     {"Enumerator", static_cast<IBEnumerator*>(&enumerator_)}});
    }
    void Release() override { delete this; }

    int AttachCapturer(ICapturer2* capturer) override
    {
        capturer_ = capturer;
        // A null capturer only clears capturer_. A factory set earlier on another capturer is left
        // in place.
        if (capturer)
            capturer->SetGrabberFactory(&FileCapturer::makeGrabber, this);
        return 0;
    }

    int AddFileA(const char* path, int) override
    {
        // The second argument is ignored. The path goes to a fresh file grabber through add.
        return add([&](IFileGrabber* file) { return file->AddFileA(path); });
    }
    int AddFileW(const wchar_t* path, int) override
    {
        return add([&](IFileGrabber* file) { return file->AddFileW(path); });
    }
    int NotImplemented9() override { return -1; }
    int GetFileCount() override { return int(files_.size()); }
    // at() throws kNoSuchFile for a bad index. The name is truncated to kNameBufferLength minus
    // one characters and terminated.
    int GetFileNameA(int index, char* buffer) override { return at(index)->GetFileNameA(buffer, kNameBufferLength); }
    int GetFileNameW(int index, wchar_t* buffer) override
    {
        return at(index)->GetFileNameW(buffer, kNameBufferLength);
    }
    int Seek(int index, uint32_t low, int32_t high, int mode) override
    {
        return at(index)->Seek(joined(low, high), mode);
    }
    int64_t GetCurrentPosition(int index) override { return at(index)->GetCurrentPosition(); }
    int64_t GetDuration(int index) override { return at(index)->GetDuration(); }
    int SetRate(int index, double rate) override { return at(index)->SetRate(rate); }
    double GetRate(int index) override { return at(index)->GetRate(); }
    int SetRealTime(int index, uint8_t flag) override { return at(index)->SetRealTime(flag); }
    // A null pFlag is accepted. The result is 0 whenever at() does not throw.
    int GetRealTime(int index, uint8_t* pFlag) override
    {
        const uint8_t flag = at(index)->GetRealTime();
        if (pFlag)
            *pFlag = flag;
        return 0;
    }
    int StepForward(int index, uint32_t low, int32_t high) override
    {
        return at(index)->StepForward(joined(low, high));
    }
    int StepBackward(int index, uint32_t low, int32_t high) override
    {
        return at(index)->StepBackward(joined(low, high));
    }
    int64_t GetFrameCount(int index) override { return at(index)->GetFrameCount(); }

private:
    static IBCommonObj* makeGrabber(void* context)
    {
        // A null context yields no grabber. Otherwise the new wrapper shares this object's file
        // list.
        return context ? new FileGrabberObj(&static_cast<FileCapturer*>(context)->files_) : nullptr;
    }

    template <class AddFn>
    int add(AddFn addTo)
    {
        // Each file gets its own file grabber. It joins the list only when addTo returns; addTo's
        // return value is ignored.
        IBCommonObj* grabber = CreateFileGrabber2();
        auto* file = static_cast<IFileGrabber*>(grabber->QueryInterface("IFileGrabber"));
        try {
            addTo(file);
        } catch (int code) {
            // A thrown int code releases the unlisted grabber and is returned as the result
            // instead of propagating.
            grabber->Release();
            return code;
        }
        files_.push_back({grabber, file});
        return 0;
    }

    // Shared bounds check for every per-file accessor. It throws instead of returning null.
    IFileGrabber* at(int index)
    {
        if (index < 0 || index >= int(files_.size()))
            throw int(kNoSuchFile);
        return files_[std::size_t(index)].file;
    }

    BSimpleEnumerator enumerator_;
    ICapturer2* capturer_ = nullptr;
    FileList files_;
};

}  // namespace

IBCommonObj* CreateFileCapturer() { return new FileCapturer(); }
