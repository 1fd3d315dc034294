// The AVIFile functions over RiffAviWriter. A stream holds a reference to its
// file and a compressed stream one to the stream it feeds, so the file is
// finished when the last of them is released, whatever the order.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "frame_compressor.hpp"
#include "riff_avi_writer.hpp"
#include "vfw/vfw.h"
#include "win32/text.h"

namespace {

// Passing 0 to AVISetRiffSizeLimit restores this 1 GiB default.
constexpr uint64_t kDefaultRiffLimit = uint64_t(1) << 30;
// This value is read once in AVIFileOpenW, so changing it affects only files opened afterwards.
std::atomic<uint64_t> g_riffLimit{kDefaultRiffLimit};
std::atomic<int> g_initCount{0};

}  // namespace

// refs starts at 1 for the caller's handle, and each plain stream adds one. hasStream makes
// AVIFileCreateStreamW refuse a second stream.
struct TxAviFile {
    std::atomic<uint32_t> refs{1};
    std::unique_ptr<vfw::RiffAviWriter> writer;
    bool hasStream = false;
};

// A plain stream has file set and no compressor. A compressed stream has target and compressor set
// and file null. refs starts at 1 for the caller, and a compressed stream wrapping this one adds
// one. formatSet must be true before any write.
struct TxAviStream {
    std::atomic<uint32_t> refs{1};
    TxAviFile* file = nullptr;        // plain stream: its file
    TxAviStream* target = nullptr;    // compressed stream: the stream it feeds
    AVISTREAMINFOW info{};
    std::unique_ptr<vfw::FrameCompressor> compressor;
    bool formatSet = false;
};

namespace {

void addRef(TxAviFile* f) { f->refs.fetch_add(1); }

// fetch_sub returns the previous count, so left is the count after this release. Example: a file
// handle plus one stream gives refs 2; releasing the file leaves 1, and the writer is finished
// only when the stream's release brings the count to 0.
uint32_t releaseFile(TxAviFile* f)
{
    uint32_t left = f->refs.fetch_sub(1) - 1;
    if (left == 0) {
        f->writer->finish();
        delete f;
    }
    return left;
}

// This requires a plain stream, since s->file is dereferenced. A top-down height (-480) is stored
// as 480. Any biCompression other than BI_RGB marks the frames as compressed. The whole format
// block is copied into the settings, not just the header.
HRESULT setPlainFormat(TxAviStream* s, const uint8_t* format, std::size_t size, uint32_t handler)
{
    if (size < sizeof(BITMAPINFOHEADER))
        return AVIERR_BADFORMAT;
    BITMAPINFOHEADER h;
    std::memcpy(&h, format, sizeof h);
    vfw::AviStreamSettings settings;
    settings.handler = handler;
    settings.scale = s->info.dwScale ? s->info.dwScale : 1;
    settings.rate = s->info.dwRate ? s->info.dwRate : 1;
    settings.width = h.biWidth;
    settings.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    settings.compressed = h.biCompression != BI_RGB;
    settings.format.assign(format, format + size);
    s->file->writer->setStream(settings);
    s->formatSet = true;
    return AVIERR_OK;
}

}  // namespace

extern "C" {

void AVIFileInit(void) { g_initCount.fetch_add(1); }

void AVIFileExit(void) { g_initCount.fetch_sub(1); }

void AVISetRiffSizeLimit(uint64_t bytes) { g_riffLimit.store(bytes ? bytes : kDefaultRiffLimit); }

// *ppfile is cleared first, so every failure leaves the caller holding null. Both OF_WRITE and
// OF_CREATE are required, and the file is truncated. If allocating the TxAviFile fails, the
// descriptor is closed here, because no writer owns it yet.
HRESULT AVIFileOpenW(PAVIFILE* ppfile, const wchar_t* szFile, uint32_t uMode, void* /*lpHandler*/)
{
    if (ppfile == nullptr)
        return AVIERR_BADPARAM;
    *ppfile = nullptr;
    if (szFile == nullptr || !(uMode & OF_WRITE) || !(uMode & OF_CREATE))
        return AVIERR_BADPARAM;
    std::string path = win32::WideToUtf8(szFile);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return AVIERR_FILEOPEN;
    auto* file = new (std::nothrow) TxAviFile;
    if (file == nullptr) {
        ::close(fd);
        return AVIERR_MEMORY;
    }
    file->writer = std::make_unique<vfw::RiffAviWriter>(fd, g_riffLimit.load());
    *ppfile = file;
    return AVIERR_OK;
}

uint32_t AVIFileRelease(PAVIFILE pfile)
{
    return pfile ? releaseFile(pfile) : 0;
}

// The stream takes a file reference, so releasing the file handle first does not finish the file
// while the stream still exists.
HRESULT AVIFileCreateStreamW(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOW* psi)
{
    if (ppavi == nullptr)
        return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (pfile == nullptr || psi == nullptr)
        return AVIERR_BADPARAM;
    if (psi->fccType != streamtypeVIDEO || psi->dwScale == 0 || psi->dwRate == 0)
        return AVIERR_BADFORMAT;
    if (pfile->hasStream)  // one video stream per file
        return AVIERR_UNSUPPORTED;
    auto* s = new (std::nothrow) TxAviStream;
    if (s == nullptr)
        return AVIERR_MEMORY;
    s->info = *psi;
    s->file = pfile;
    addRef(pfile);
    pfile->hasStream = true;
    *ppavi = s;
    return AVIERR_OK;
}

// The cast turns ICQUALITY_DEFAULT (0xFFFFFFFF) back into -1 for the compressor. The compressor is
// created before the stream is allocated, so a failed allocation frees it through its unique_ptr.
// The new stream holds a reference to ps.
HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM ps, const AVICOMPRESSOPTIONS* lpOptions,
                                const void* /*pclsidHandler*/)
{
    if (ppsCompressed == nullptr)
        return AVIERR_BADPARAM;
    *ppsCompressed = nullptr;
    if (ps == nullptr || lpOptions == nullptr)
        return AVIERR_BADPARAM;
    auto compressor = vfw::MakeFrameCompressor(lpOptions->fccHandler, int32_t(lpOptions->dwQuality));
    if (!compressor)
        return AVIERR_NOCOMPRESSOR;
    auto* s = new (std::nothrow) TxAviStream;
    if (s == nullptr)
        return AVIERR_MEMORY;
    s->info = ps->info;
    s->compressor = std::move(compressor);
    s->target = ps;
    ps->refs.fetch_add(1);
    *ppsCompressed = s;
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, int32_t lPos, const void* lpFormat, int32_t cbFormat)
{
    if (pavi == nullptr || lpFormat == nullptr || cbFormat < int32_t(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADPARAM;
    // The format is fixed for the whole stream: it goes into the header.
    if (lPos != 0 || pavi->formatSet)
        return AVIERR_UNSUPPORTED;
    const auto* bytes = static_cast<const uint8_t*>(lpFormat);
    if (pavi->compressor) {
        BITMAPINFOHEADER input;
        std::memcpy(&input, bytes, sizeof input);
        std::vector<uint8_t> output;
        if (!pavi->compressor->begin(input, output))
            return AVIERR_BADFORMAT;
        TxAviStream* target = pavi->target;
        if (target->compressor || target->formatSet)
            return AVIERR_UNSUPPORTED;
        HRESULT hr = setPlainFormat(target, output.data(), output.size(), pavi->compressor->handler());
        if (hr == AVIERR_OK)
            pavi->formatSet = true;
        return hr;
    }
    if (pavi->file == nullptr)
        return AVIERR_UNSUPPORTED;
    return setPlainFormat(pavi, bytes, std::size_t(cbFormat), pavi->info.fccHandler);
}

// Each call writes exactly one sample, and lStart is only checked to be non-negative. The output
// counts are zeroed first, so a failure reports 0. Through a compressor, the written data and the
// reported byte count are the compressed ones, and the key-frame flag is forced on.
HRESULT AVIStreamWrite(PAVISTREAM pavi, int32_t lStart, int32_t lSamples, const void* lpBuffer, int32_t cbBuffer,
                       uint32_t dwFlags, int32_t* plSampWritten, int32_t* plBytesWritten)
{
    if (plSampWritten)
        *plSampWritten = 0;
    if (plBytesWritten)
        *plBytesWritten = 0;
    if (pavi == nullptr || lpBuffer == nullptr || cbBuffer < 0 || lSamples != 1 || lStart < 0)
        return AVIERR_BADPARAM;
    if (!pavi->formatSet)
        return AVIERR_BADFORMAT;
    const uint8_t* data = static_cast<const uint8_t*>(lpBuffer);
    uint32_t size = uint32_t(cbBuffer);
    TxAviStream* plain = pavi;
    if (pavi->compressor) {
        if (!pavi->compressor->compress(lpBuffer, size, &data, &size))
            return AVIERR_ERROR;
        plain = pavi->target;
        dwFlags = AVIIF_KEYFRAME;  // both compressors code every frame on its own
    }
    if (!plain->file->writer->writeFrame(data, size, (dwFlags & AVIIF_KEYFRAME) != 0))
        return AVIERR_FILEWRITE;
    if (plSampWritten)
        *plSampWritten = 1;
    if (plBytesWritten)
        *plBytesWritten = int32_t(size);
    return AVIERR_OK;
}

// When the count reaches zero, the stream releases its target or its file before deleting itself.
// Releasing a compressed stream last therefore chains compressed → plain → file and finishes the
// file.
uint32_t AVIStreamRelease(PAVISTREAM pavi)
{
    if (pavi == nullptr)
        return 0;
    uint32_t left = pavi->refs.fetch_sub(1) - 1;
    if (left == 0) {
        if (pavi->target)
            AVIStreamRelease(pavi->target);
        if (pavi->file)
            releaseFile(pavi->file);
        delete pavi;
    }
    return left;
}

}  // extern "C"
