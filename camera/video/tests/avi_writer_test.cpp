// The AVI writer against ffprobe and ffmpeg: what we write must read back as
// written, with the stream settings recordings promise.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "TxVideo.hpp"
#include "video_test_support.h"
#include "vfw/vfw.h"

using namespace videotest;

namespace {

struct Written {
    std::string path;
    std::vector<std::vector<uint8_t>> frames;  // packed RGB, as given
};

// A chooser that answers what the test scripted.
struct Script {
    // choose false makes the chooser report a cancel; handler and quality land in the COMPVARS
    // fields the writer reads (fccHandler and lQ).
    bool choose = true;
    FOURCC handler = ICHANDLER_DIB;
    int32_t quality = ICQUALITY_DEFAULT;
};

// Stands in for the dialog, with the Script as context: a cancel returns 0 and leaves the record
// as it was, otherwise only the handler and quality are written.
BOOL scriptedChooser(void* context, HWND, uint32_t, const void*, COMPVARS* pc, const wchar_t*)
{
    const auto* script = static_cast<const Script*>(context);
    if (!script->choose)
        return 0;
    pc->fccHandler = script->handler;
    pc->lQ = script->quality;
    return 1;
}

// Installs the scripted chooser for its own lifetime and removes it on destruction, so a failed
// assertion cannot leave it in place for later tests. It keeps a copy of the script, so the
// context pointer stays valid when the caller passes a temporary, as the braced scripts do.
class ChooserScope {
public:
    explicit ChooserScope(const Script& script) : script_(script) { ICSetCompressorChooser(scriptedChooser, &script_); }
    ~ChooserScope() { ICSetCompressorChooser(nullptr, nullptr); }

private:
    Script script_;
};

// The scope ends before the handle is returned; the chosen record keeps its own COMPVARS, so the
// handle stays usable afterwards.
tx::AviCompressionPtr choose(const Script& script)
{
    ChooserScope scope(script);
    TxAviCompression* compression = nullptr;
    EXPECT_EQ(TxAviCompressionChoose(nullptr, &compression), TX_OK);
    return tx::AviCompressionPtr(compression);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian, as RIFF sizes are stored. Example: bytes 10 00 01 00 give 0x00010010 = 65,552.
uint32_t u32At(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(AviWriterInfo, ModuleInformation)
{
    TxModuleInfoW info{};
    ASSERT_EQ(TxVideoGetInfoW(&info), TX_OK);
    EXPECT_STREQ(info.Title, L"Tarvenic Video 2.0");
    EXPECT_STREQ(info.Product, L"Tarvenic Video");
    EXPECT_STREQ(info.Company, L"Tarvenic");
    EXPECT_EQ(info.VersionMajor, 2);
    EXPECT_EQ(info.VersionMinor, 0);
    EXPECT_EQ(info.VersionBuild, 1);
    EXPECT_EQ(info.VersionRevision, 0);
    // A null record pointer is refused before anything is filled.
    EXPECT_EQ(TxVideoGetInfoW(nullptr), TX_ERROR_NULL_ARGUMENT);
}

// Files of several shapes, each checked by ffprobe's fields and ffmpeg's pixels.
TEST(AviWriterFiles, PeersReadWhatWasWritten)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    struct Case {
        const char* name;
        uint32_t width, height, stride;
        bool view;  // a rectangle of a larger image, with the parent's stride
        double rate;
        bool mjpeg;
        int frames;
    };
    // Row bytes: 2 x 2 pads 6 to 8 per bitmap row, and 5 x 3 pads 15 to 16, while its image stride
    // of 15 is exactly 3 x 5. The view is a 7 x 5 rectangle at (3, 2) of a 20 x 11 parent, read
    // with the parent's stride. At 29.97 the scale is trunc(65535 / 29.97) = 2186.
    const Case cases[] = {
        {"dib_2x2_15", 2, 2, 0, false, 15.0, false, 3},
        {"dib_5x3_stride15_30", 5, 3, 15, false, 30.0, false, 4},
        {"dib_view_29_97", 7, 5, 0, true, 29.97, false, 3},
        {"mjpeg_640x480_30", 640, 480, 0, false, 30.0, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file(std::string("avi_") + c.name + ".avi");
        tx::AviCompressionPtr compression;
        if (c.mjpeg)
            compression = choose({true, ICHANDLER_MJPG, ICQUALITY_DEFAULT});
        TxAviWriter* raw = nullptr;
        ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), int32_t(c.width), int32_t(c.height), c.rate,
                                    compression.get(), &raw),
                  TX_OK);
        tx::AviWriterPtr writer(raw);
        std::vector<std::vector<uint8_t>> given;
        for (int i = 0; i < c.frames; ++i) {
            tx::ImagePtr frame;
            tx::ImagePtr parent;
            if (c.view) {
                parent = patternImage(c.width + 13, c.height + 6, uint32_t(i));
                TxImage* view = nullptr;
                ASSERT_EQ(TxImageCreateWrapperFromImageRect(parent.get(), 3, 2, c.width, c.height, &view), TX_OK);
                frame.reset(view);
            } else {
                frame = patternImage(c.width, c.height, uint32_t(i), c.stride);
            }
            ASSERT_TRUE(frame);
            ASSERT_EQ(TxAviWriterAddFrame(writer.get(), frame.get()), TX_OK);
            given.push_back(packedRgb(frame.get()));
        }
        EXPECT_EQ(TxAviWriterFree(writer.release()), 0);

        // Mirrors the writer's scale, so for 29.97 the expected rate is 65535 / 2186 ≈ 29.9794,
        // not 29.97.
        const uint32_t scale = uint32_t(65535 / c.rate);
        auto fields = probeStream(path, true);
        EXPECT_EQ(fields["codec_name"], c.mjpeg ? "mjpeg" : "rawvideo");
        EXPECT_EQ(fields["width"], std::to_string(c.width));
        EXPECT_EQ(fields["height"], std::to_string(c.height));
        EXPECT_NEAR(rational(fields["avg_frame_rate"]), 65535.0 / scale, 1e-9);
        // The count the header states and the count found by reading the frames must both match
        // what was added.
        EXPECT_EQ(fields["nb_frames"], std::to_string(c.frames));
        EXPECT_EQ(fields["nb_read_frames"], std::to_string(c.frames));

        auto decoded = peerFrames(path, int(c.width), int(c.height));
        ASSERT_EQ(decoded.size(), given.size());
        for (std::size_t i = 0; i < given.size(); ++i) {
            // Motion JPEG is lossy, so it only needs a PSNR of 35 dB. Uncompressed frames must
            // match byte for byte, which checks both the RGB-to-BGR swap and the bottom-up row
            // order.
            if (c.mjpeg)
                EXPECT_GE(psnr(decoded[i], given[i]), 35.0) << "frame " << i;
            else
                EXPECT_EQ(decoded[i], given[i]) << "frame " << i;
        }
    }
}

// A red 2 x 2 picture is stored as BGR rows padded to 8 bytes, bottom row first.
TEST(AviWriterFiles, RedFrameBytesCopiedOut)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string path = scratch.file("avi_red_2x2.avi");
    TxImage* image = nullptr;
    ASSERT_EQ(TxImageCreate(txpfRgb, 2, 2, 0, 0, 0, &image), TX_OK);
    tx::ImagePtr red(image);
    // Written as R, G, B. The stored bitmap holds it as B, G, R, so each pixel becomes 00 00 FF.
    const TxRgb pixel = {255, 0, 0};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            ASSERT_EQ(TxImageSetRgbPixel(red.get(), x, y, &pixel), TX_OK);
    TxAviWriter* writer = nullptr;
    ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), 2, 2, 15.0, nullptr, &writer), TX_OK);
    ASSERT_EQ(TxAviWriterAddFrame(writer, red.get()), TX_OK);
    ASSERT_EQ(TxAviWriterFree(writer), 0);
    std::string bytes;
    // Stream copy gives the chunk bytes as stored, undecoded, so padding and row order are
    // visible.
    ASSERT_TRUE(run("ffmpeg -v error -i '" + path + "' -c copy -f rawvideo -", &bytes));
    // Two pixels are 6 bytes, padded to 8 by (3 x 2 + 3) & ~3. Both rows are equal, so bottom-up
    // order cannot be told here, only the BGR order and the padding.
    const std::string row("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
    EXPECT_EQ(bytes, row + row);
}

// Past the RIFF size limit the file goes on in 'AVIX' lists with their own
// indexes; every frame stays readable.
TEST(AviWriterFiles, OpenDmlListsPastTheRiffLimit)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string path = scratch.file("avi_opendml.avi");
    // Each 160 x 120 frame is 57,600 bytes, so about 18 frames fit in one list of 1 MiB. The 100
    // frames, 5.76 MB in all, therefore need several lists.
    const uint64_t limit = 1 << 20;
    AVISetRiffSizeLimit(limit);
    TxAviWriter* writer = nullptr;
    ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), 160, 120, 25.0, nullptr, &writer), TX_OK);
    std::vector<std::vector<uint8_t>> given;
    for (int i = 0; i < 100; ++i) {
        tx::ImagePtr frame = patternImage(160, 120, uint32_t(i));
        ASSERT_EQ(TxAviWriterAddFrame(writer, frame.get()), TX_OK);
        given.push_back(packedRgb(frame.get()));
    }
    ASSERT_EQ(TxAviWriterFree(writer), 0);
    // Cleared only after the writer is freed, so the whole file is written under the limit.
    AVISetRiffSizeLimit(0);

    // Walk the top-level lists: one 'AVI ', then 'AVIX' ones, each within the limit.
    std::vector<uint8_t> file = fileBytes(path);
    std::size_t at = 0;
    int avix = 0;
    while (at + 12 <= file.size()) {
        ASSERT_EQ(std::string(file.begin() + long(at), file.begin() + long(at + 4)), "RIFF");
        const std::string form(file.begin() + long(at + 8), file.begin() + long(at + 12));
        EXPECT_EQ(form, at == 0 ? "AVI " : "AVIX");
        avix += form == "AVIX";
        const uint32_t size = u32At(file, at + 4);
        // The 60,000 bytes of slack are just above one frame's 57,600, so a list may end up to
        // about one frame past the limit.
        EXPECT_LE(size, limit + 60000);
        // Each top-level chunk is its 8-byte header plus its size, plus a pad byte when the size
        // is odd.
        at += 8 + size + (size & 1);
    }
    // The walk must land exactly on the end of the file: no trailing bytes and no cut-off list.
    EXPECT_EQ(at, file.size());
    EXPECT_GE(avix, 4);  // 5.8 MB in lists of at most 1 MiB

    auto fields = probeStream(path, true);
    EXPECT_EQ(fields["nb_frames"], "100");
    EXPECT_EQ(fields["nb_read_frames"], "100");
    auto decoded = peerFrames(path, 160, 120);
    ASSERT_EQ(decoded.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i)
        EXPECT_EQ(decoded[i], given[i]) << "frame " << i;
}

// A writer freed before any frame leaves a file with a stream of the creation size.
TEST(AviWriterFiles, NoFrameStillValidHeaders)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string path = scratch.file("avi_empty.avi");
    TxAviWriter* writer = nullptr;
    // No frame is added, so freeing the writer writes the stream header from the creation size of
    // 64 x 48.
    ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), 64, 48, 30.0, nullptr, &writer), TX_OK);
    ASSERT_EQ(TxAviWriterFree(writer), 0);
    auto fields = probeStream(path);
    EXPECT_EQ(fields["codec_name"], "rawvideo");
    EXPECT_EQ(fields["width"], "64");
    EXPECT_EQ(fields["height"], "48");
    EXPECT_TRUE(peerFrames(path, 64, 48).empty());
}

TEST(AviWriterArguments, FrameRates)
{
    const TempDir scratch;
    struct Case {
        double rate;
        TxResultCode expected;
    };
    // 0.5 is below 1, and both 65535.5 and infinity are above the maximum. NaN fails both
    // comparisons, so it is refused as well.
    const Case cases[] = {
        {0.5, TX_ERROR_INVALID_ARGUMENT}, {0.0, TX_ERROR_INVALID_ARGUMENT},   {-30.0, TX_ERROR_INVALID_ARGUMENT},
        {NAN, TX_ERROR_INVALID_ARGUMENT}, {65535.5, TX_ERROR_INVALID_ARGUMENT}, {1e9, TX_ERROR_INVALID_ARGUMENT},
        {INFINITY, TX_ERROR_INVALID_ARGUMENT}, {1.0, TX_OK}, {65535.0, TX_OK},
    };
    const std::string path = scratch.file("avi_rates.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // A non-null starting value proves that a refused rate writes null to the output.
        TxAviWriter* writer = reinterpret_cast<TxAviWriter*>(0x1);
        EXPECT_EQ(TxAviWriterCreate(widen(path).c_str(), 2, 2, c.rate, nullptr, &writer), c.expected);
        if (c.expected == TX_OK) {
            tx::ImagePtr frame = patternImage(2, 2, 0);
            EXPECT_EQ(TxAviWriterAddFrame(writer, frame.get()), TX_OK);
            EXPECT_EQ(TxAviWriterFree(writer), 0);
            if (havePeers()) {  // rate 1 gives scale 65535, 65535 gives 1: both exact
                EXPECT_EQ(rational(probeStream(path)["avg_frame_rate"]), c.rate);
            }
        } else {
            EXPECT_EQ(writer, nullptr);
        }
    }
    EXPECT_EQ(TxAviWriterCreate(widen(path).c_str(), 2, 2, 30.0, nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    TxAviWriter* writer = nullptr;
    // The file cannot be created, so the writer is freed again and the output stays null.
    EXPECT_EQ(TxAviWriterCreate(L"/nonexistent-folder/x.avi", 2, 2, 30.0, nullptr, &writer), TX_ERROR_GENERAL);
    EXPECT_EQ(writer, nullptr);
}

TEST(AviWriterArguments, HandlesAndPixelFormats)
{
    const TempDir scratch;
    EXPECT_EQ(TxAviWriterFree(nullptr), TX_AVIERR_BADHANDLE);
    EXPECT_EQ(TxAviCompressionFree(nullptr), TX_AVIERR_BADHANDLE);
    // A null output pointer is reported as TX_ERROR_GENERAL, not as a null argument.
    EXPECT_EQ(TxAviCompressionChoose(nullptr, nullptr), TX_ERROR_GENERAL);
    const std::string path = scratch.file("avi_handles.avi");
    TxAviWriter* raw = nullptr;
    ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), 4, 4, 10.0, nullptr, &raw), TX_OK);
    tx::AviWriterPtr writer(raw);
    tx::ImagePtr rgb = patternImage(4, 4, 0);
    TxImage* gray = nullptr;
    ASSERT_EQ(TxImageCreate(txpfGrayscale, 4, 4, 0, 0, 0, &gray), TX_OK);
    tx::ImagePtr grayImage(gray);
    EXPECT_EQ(TxAviWriterAddFrame(nullptr, rgb.get()), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxAviWriterAddFrame(writer.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    // The grayscale frame passes the size check and is refused at the format check. No stream is
    // begun, so the later free writes a 4 x 4 header with no frames.
    EXPECT_EQ(TxAviWriterAddFrame(writer.get(), grayImage.get()), TX_ERROR_INVALID_ARGUMENT);
    writer.reset();
    if (havePeers()) {
        EXPECT_TRUE(peerFrames(path, 4, 4).empty());
    }
}

// A later frame of another size is refused; the writer goes on and what was
// written before reads back.
TEST(AviWriterFiles, SizeChangeRefused)
{
    const TempDir scratch;
    const std::string path = scratch.file("avi_size_change.avi");
    TxAviWriter* writer = nullptr;
    ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), 4, 4, 10.0, nullptr, &writer), TX_OK);
    std::vector<std::vector<uint8_t>> given;
    for (int i = 0; i < 5; ++i) {
        // Frame 2 is 6 pixels wide and is refused before a bitmap is built. The writer's failed
        // flag stays clear, so frames 3 and 4 are still written.
        tx::ImagePtr frame = patternImage(i == 2 ? 6 : 4, 4, uint32_t(i));
        EXPECT_EQ(TxAviWriterAddFrame(writer, frame.get()), i == 2 ? TX_ERROR_INVALID_ARGUMENT : TX_OK);
        if (i != 2)
            given.push_back(packedRgb(frame.get()));
    }
    ASSERT_EQ(TxAviWriterFree(writer), 0);
    if (!havePeers())
        return;
    // The reader must see frames 0, 1, 3 and 4, in that order.
    EXPECT_EQ(peerFrames(path, 4, 4), given);
}

// On a device that takes no byte, creation succeeds and every frame fails.
TEST(AviWriterFiles, FullDeviceFailsEveryFrame)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP();
    TxAviWriter* writer = nullptr;
    // Opening succeeds on the device. The first write fails and sets the failed flag, and each
    // later frame is refused at once.
    ASSERT_EQ(TxAviWriterCreate(L"/dev/full", 8, 8, 30.0, nullptr, &writer), TX_OK);
    tx::ImagePtr frame = patternImage(8, 8, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TxAviWriterAddFrame(writer, frame.get()), TX_ERROR_GENERAL);
    // Freeing still returns 0 after failed writes.
    EXPECT_EQ(TxAviWriterFree(writer), 0);
}

// The compressor choice with a scripted chooser in place of the dialog.
TEST(AviCompression, ScriptedChoices)
{
    const TempDir scratch;
    struct Case {
        const char* name;
        bool installed;
        Script script;
        TxResultCode expected;
        bool handle;
        const char* codec;  // what ffprobe then reads, or "" when frames fail
    };
    // Cancel and the refused xvid spellings leave no handle, so the writer records uncompressed
    // frames. The unknown handler gets a handle but no frame can be written with it. Without an
    // installed chooser the case expects a handle and raw frames.
    const Case cases[] = {
        {"cancel", true, {false, 0, 0}, TX_OK, false, "rawvideo"},
        {"uncompressed", true, {true, ICHANDLER_DIB, ICQUALITY_DEFAULT}, TX_OK, true, "rawvideo"},
        {"mjpeg q90", true, {true, ICHANDLER_MJPG, 9000}, TX_OK, true, "mjpeg"},
        {"xvid", true, {true, mmioFOURCC('x', 'v', 'i', 'd'), 0}, TX_ERROR_GENERAL, false, "rawvideo"},
        {"XVID", true, {true, mmioFOURCC('X', 'V', 'I', 'D'), 0}, TX_ERROR_GENERAL, false, "rawvideo"},
        {"unknown codec", true, {true, mmioFOURCC('H', '2', '6', '4'), 0}, TX_OK, true, ""},
        {"no chooser", false, {}, TX_OK, true, "rawvideo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Choose clears the output first, so the non-null starting value shows that a cancel or
        // refusal really writes null.
        TxAviCompression* compression = reinterpret_cast<TxAviCompression*>(0x1);
        if (c.installed) {
            // The scope closes before the writer is created; the record keeps its own copy of the
            // choice.
            ChooserScope scope(c.script);
            EXPECT_EQ(TxAviCompressionChoose(nullptr, &compression), c.expected);
        } else {
            EXPECT_EQ(TxAviCompressionChoose(nullptr, &compression), c.expected);
        }
        EXPECT_EQ(compression != nullptr, c.handle);
        // The owner frees only a real handle, since the free function is never reached with null.
        tx::AviCompressionPtr owner(compression);

        // Each case writes the same path again, with the same 16 x 16 frame three times.
        const std::string path = scratch.file("avi_choice.avi");
        TxAviWriter* writer = nullptr;
        ASSERT_EQ(TxAviWriterCreate(widen(path).c_str(), 16, 16, 30.0, compression, &writer), TX_OK);
        tx::ImagePtr frame = patternImage(16, 16, 0);
        // An empty codec name marks the case where every frame fails.
        const bool writes = *c.codec != 0;
        // A writer that failed once refuses every further frame.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(TxAviWriterAddFrame(writer, frame.get()), writes ? TX_OK : TX_ERROR_GENERAL);
        ASSERT_EQ(TxAviWriterFree(writer), 0);
        if (writes && havePeers()) {
            auto fields = probeStream(path, true);
            EXPECT_EQ(fields["codec_name"], c.codec);
            // All three frames must read back.
            EXPECT_EQ(fields["nb_read_frames"], "3");
        }
    }
}
