// A program as the programs built on the toolkit see it: only the public
// headers of an installed copy and its libraries. It calls into each of the
// six libraries, grabs a frame from a synthetic camera (the environment names
// it: TX_SYNTHETIC_CAMERAS="Probe Cam|rgb24:640x480@30"), checks that the
// frame shows the colour-bar scene, records it into an AVI file in the folder
// given as the argument and reads it back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CsmCameraManager.h"
#include "Lumidor.h"
#include "QVEngine.h"
#include "QVEngine.hpp"
#include "TxCore.h"
#include "TxCore.hpp"
#include "TxImages.h"
#include "TxImages.hpp"
#include "TxVideo.h"
#include "TxVideo.hpp"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;

int fail(int code, const char* what)
{
    std::fprintf(stderr, "consumer: %s\n", what);
    return code;
}

// The colour-bar scene: eight vertical bars (white, yellow, cyan, green,
// magenta, red, blue, black) and a red marker at the top-left corner. A black
// frame, what a camera sends without the scenes, fails here.
bool showsTheBars(const TxImage* image)
{
    TxPixelFormat format{};
    uint32_t width = 0, height = 0, stride = 0;
    void* pixels = nullptr;
    if (TxImageGetPixelFormat(image, &format) != TX_OK || TxImageGetWidth(image, &width) != TX_OK ||
        TxImageGetHeight(image, &height) != TX_OK || TxImageGetStride(image, &stride) != TX_OK ||
        TxImageGetPixels(image, &pixels) != TX_OK)
        return false;
    if (format != txpfRgb || width != kWidth || height != kHeight)
        return false;
    const auto* rows = static_cast<const uint8_t*>(pixels);
    auto near = [&](uint32_t x, uint32_t y, int r, int g, int b) {
        const uint8_t* p = rows + size_t(y) * stride + size_t(x) * 3;
        return std::abs(p[0] - r) < 48 && std::abs(p[1] - g) < 48 && std::abs(p[2] - b) < 48;
    };
    static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (uint32_t bar = 0; bar < 8; ++bar)
        if (!near((2 * bar + 1) * width / 16, height / 2, kBars[bar][0], kBars[bar][1], kBars[bar][2]))
            return false;
    return near(8, 8, 255, 0, 0);
}

tx::ImagePtr grabFromTheFirstCamera()
{
    tx::ImagePtr frame;
    int count = 0;
    CsmCamera camera = nullptr;
    if (CsmGetCameraCount(&count) != TX_OK || count < 1 || CsmGetCamera(0, &camera) != TX_OK ||
        CsmCameraStartCapturing(camera) != TX_OK)
        return frame;
    // Each call waits about a second; a loaded machine may take a few.
    for (int attempt = 0; attempt < 30 && !frame; ++attempt) {
        TxImage* raw = nullptr;
        if (CsmCameraGetFrame(camera, &raw) == TX_OK)
            frame.reset(raw);
    }
    CsmCameraStopCapturing(camera);
    return frame;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return fail(1, "usage: consumer <scratch folder>");

    // Core and images.
    HTxStream rawStream = nullptr;
    if (TxMemoryStreamCreate(&rawStream) != TX_OK)
        return fail(2, "TxMemoryStreamCreate failed");
    const tx::StreamPtr stream(rawStream);
    TxImage* rawImage = nullptr;
    if (TxImageCreate(txpfGrayscale, 64, 48, 0, 0.0f, 0.0f, &rawImage) != TX_OK)
        return fail(3, "TxImageCreate failed");
    const tx::ImagePtr image(rawImage);

    // Features and engine.
    tarvex::Lumidor::ImageMedia media(image.get());
    int typeId = 0;
    if (media.GetTypeId(&typeId) != TX_OK)
        return fail(4, "ImageMedia::GetTypeId failed");
    HEngine rawEngine = nullptr;
    if (QVEngineCreate(&rawEngine) != TX_OK)
        return fail(5, "QVEngineCreate failed");
    const tx::EnginePtr engine(rawEngine);
    HShape rawShape = nullptr;
    if (QVShapeCreate(&rawShape) != TX_OK)
        return fail(6, "QVShapeCreate failed");
    const tx::ShapePtr shape(rawShape);

    // Camera: a frame of the synthetic camera shows its scene.
    TxModuleInfoW info{};
    if (CsmGetInfoW(&info) != TX_OK || TxVideoGetInfoW(&info) != TX_OK)
        return fail(7, "the module information calls failed");
    if (CsmInitialize() != TX_OK)
        return fail(8, "CsmInitialize failed");
    const tx::ImagePtr frame = grabFromTheFirstCamera();
    CsmUninitialize();
    if (!frame)
        return fail(9, "no frame from the synthetic camera");
    if (!showsTheBars(frame.get()))
        return fail(10, "the camera's frame does not show the colour bars");

    // Video: the frame recorded into an AVI file and read back.
    const std::string narrowPath = std::string(argv[1]) + "/consumer.avi";
    const std::wstring path(narrowPath.begin(), narrowPath.end());
    TxAviWriter* rawWriter = nullptr;
    if (TxAviWriterCreate(path.c_str(), int32_t(kWidth), int32_t(kHeight), 30.0, nullptr, &rawWriter) != TX_OK)
        return fail(11, "TxAviWriterCreate failed");
    tx::AviWriterPtr writer(rawWriter);
    if (TxAviWriterAddFrame(writer.get(), frame.get()) != TX_OK)
        return fail(12, "TxAviWriterAddFrame failed");
    writer.reset();
    TxVideoReader* rawReader = nullptr;
    if (TxVideoReaderCreate(path.c_str(), &rawReader) != TX_OK)
        return fail(13, "TxVideoReaderCreate failed on the recorded file");
    const tx::VideoReaderPtr reader(rawReader);
    int32_t frames = 0;
    TxImage* rawRead = nullptr;
    if (TxVideoReaderGetFrameCount(reader.get(), &frames) != TX_OK || frames != 1 ||
        TxVideoReaderGetFrame(reader.get(), 0, &rawRead) != TX_OK)
        return fail(14, "the recorded file does not hold the frame");
    const tx::ImagePtr read(rawRead);
    if (!showsTheBars(read.get()))
        return fail(15, "the recorded frame does not show the colour bars");
    return 0;
}
