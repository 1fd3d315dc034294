// The synthetic cameras' scenes: the bars with the frame number, a still
// file, the room with the hand, a picture held or standing, and the tour.
#include "synthetic/scenes.h"
#include "synthetic/tour_scene.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "TxImages.h"

namespace scenes {

namespace {

constexpr int kBlock = 16;  // marker and barcode blocks
constexpr int kBarcodeBits = 32;

uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The still of an image scene, converted to RGB and scaled once per size.
struct Still {
    std::vector<uint8_t> rgb;  // top-down, 3 x width per row
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
};

// Why a picture file cannot be a still: it cannot be opened, or the image
// library cannot decode it.
std::string pictureProblem(const std::string& file, TxResultCode decoded)
{
    if (file.empty())
        return "no picture file named";
    if (FILE* f = std::fopen(file.c_str(), "rb"))
        std::fclose(f);
    else
        return "cannot open " + file + ": " + std::strerror(errno);
    return file + " is not a picture the image library can decode (code " + std::to_string(decoded) + ")";
}

// The still of a picture file at a size, or null with the reason in
// *problem. Each file and size is read once; a failure is remembered too.
const Still* stillFor(const std::string& file, int width, int height, std::string* problem = nullptr)
{
    struct Entry {
        std::unique_ptr<Still> still;
        std::string problem;
    };
    static std::mutex lock;
    static std::map<std::string, Entry> cache;
    const std::string key = file + "|" + std::to_string(width) + "x" + std::to_string(height);
    std::lock_guard guard(lock);
    auto it = cache.find(key);
    if (it == cache.end()) {
        Entry entry;
        TxImage* loaded = nullptr;
        TxImage* rgb = nullptr;
        TxResultCode result = file.empty() ? TX_OK : TxImageCreateFromFileA(file.c_str(), nullptr, &loaded);
        if (result == TX_OK && loaded)
            result = TxImageCreateFromImage(txpfRgb, 0, loaded, &rgb);
        uint32_t w = 0, h = 0, stride = 0;
        void* pixels = nullptr;
        if (rgb) {
            TxImageGetWidth(rgb, &w);
            TxImageGetHeight(rgb, &h);
            TxImageGetStride(rgb, &stride);
            TxImageGetPixels(rgb, &pixels);
        }
        if (w && h && pixels) {
            entry.still = std::make_unique<Still>();
            entry.still->sourceWidth = w;
            entry.still->sourceHeight = h;
            entry.still->rgb.resize(size_t(width) * height * 3);
            const auto* src = static_cast<const uint8_t*>(pixels);
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = src + size_t(uint64_t(y) * h / height) * stride;
                uint8_t* dst = entry.still->rgb.data() + size_t(y) * width * 3;
                for (int x = 0; x < width; ++x)
                    std::memcpy(dst + 3 * x, row + 3 * size_t(uint64_t(x) * w / width), 3);
            }
        } else {
            entry.problem = pictureProblem(file, result);
        }
        TxImageFree(rgb);
        TxImageFree(loaded);
        it = cache.emplace(key, std::move(entry)).first;
    }
    if (!it->second.still && problem)
        *problem = it->second.problem;
    return it->second.still.get();
}

// A picture at its own size (the object scenes scale it as they draw it).
const Still* pictureFor(const std::string& file, std::string* problem)
{
    const Still* source = stillFor(file, 1, 1, problem);  // only its size is needed here
    if (!source)
        return nullptr;
    return stillFor(file, int(source->sourceWidth), int(source->sourceHeight), problem);
}

void renderBars(int width, int height, uint64_t frame, int32_t brightness, uint8_t* dib, uint32_t stride)
{
    static const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    // One row of bars, in BGR, then copied to every row.
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
        const uint8_t* c = bars[size_t(x) * 8 / size_t(width)];
        for (int ch = 0; ch < 3; ++ch)
            row[3 * x + ch] = uint8_t(std::clamp<int32_t>(int32_t(c[2 - ch]) + brightness, 0, 255));
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(dib + size_t(y) * stride, row.data(), stride);

    auto fillBlock = [&](int bx, int by, uint8_t r, uint8_t g, uint8_t b) {
        // bx, by: top-down pixel coordinates of the block's corner.
        for (int y = by; y < std::min(by + kBlock, height); ++y) {
            uint8_t* p = dib + size_t(height - 1 - y) * stride;
            for (int x = bx; x < std::min(bx + kBlock, width); ++x) {
                p[3 * x] = b;
                p[3 * x + 1] = g;
                p[3 * x + 2] = r;
            }
        }
    };
    fillBlock(0, 0, 255, 0, 0);
    const int columns = std::max(1, width / kBlock);
    for (int bit = 0; bit < kBarcodeBits; ++bit) {
        const int bx = (bit % columns) * kBlock;
        const int by = height - kBlock * (1 + bit / columns);
        if (by < kBlock)
            break;  // never over the marker
        const uint8_t v = (frame >> bit) & 1 ? 255 : 0;
        fillBlock(bx, by, v, v, v);
    }
}

void renderImage(const Still& still, int width, int height, uint64_t frame, uint8_t* dib, uint32_t stride)
{
    uint64_t seed = frame * 0x2545F4914F6CDD1Dull + 1;
    uint64_t bits = 0;
    int left = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = still.rgb.data() + size_t(y) * width * 3;
        uint8_t* dst = dib + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                if (left == 0) {
                    bits = splitmix(seed);
                    left = 32;
                }
                const int noise = int(bits & 3) % 3 - 1;  // two bits per sample
                bits >>= 2;
                --left;
                dst[3 * x + ch] = uint8_t(std::clamp(int(src[3 * x + 2 - ch]) + noise, 0, 255));
            }
        }
        std::memset(dst + 3 * size_t(width), 0, stride - 3 * size_t(width));
    }
}

// A still room without skin tones (cool greys, blues and greens) with noise
// of one level per sample; with `hand`, a skin-hued hand (palm, four fingers,
// thumb) that circles the middle of the picture and turns back and forth.
ObjectPose handPose(int width, int height, uint64_t frame)
{
    const double t = double(frame);
    return {width * (0.5 + 0.12 * std::cos(t * 0.11)), height * (0.55 + 0.08 * std::sin(t * 0.13)),
            0.5 * std::sin(t * 0.07), 0};
}

bool inHand(double x, double y, int width, int height, uint64_t frame)
{
    const ObjectPose pose = handPose(width, height, frame);
    const double cx = pose.centreX, cy = pose.centreY, angle = pose.angle;
    const double dx = x - cx, dy = y - cy;
    const double u = dx * std::cos(angle) + dy * std::sin(angle);
    const double v = -dx * std::sin(angle) + dy * std::cos(angle);
    const double rx = width * 0.085, ry = height * 0.13;
    if ((u / rx) * (u / rx) + (v / ry) * (v / ry) <= 1.0)
        return true;
    const double fingerHalf = rx * 0.2;
    for (int i = 0; i < 4; ++i) {
        const double fx = -rx * 0.72 + i * rx * 0.48;
        const double length = ry * (i == 1 || i == 2 ? 1.0 : 0.8);
        if (std::abs(u - fx) <= fingerHalf && v <= -ry * 0.5 && v >= -ry * 0.5 - length)
            return true;
    }
    // The thumb slants away from the palm's side.
    const double tu = u - rx * 0.9, tv = v + ry * 0.1;
    const double along = tu * 0.7 - tv * 0.7, across = tu * 0.7 + tv * 0.7;
    return along >= 0 && along <= ry * 0.75 && std::abs(across) <= fingerHalf;
}

// The picture of an object scene at its pose, if (x, y) lies on it.
bool onObject(const Still& object, const ObjectPose& pose, double x, double y, int* rgb)
{
    const double ow = pose.width;
    const double oh = ow * object.sourceHeight / object.sourceWidth;
    const double dx = x - pose.centreX, dy = y - pose.centreY;
    const double u = dx * std::cos(pose.angle) + dy * std::sin(pose.angle);
    const double v = -dx * std::sin(pose.angle) + dy * std::cos(pose.angle);
    if (std::abs(u) >= ow / 2 || std::abs(v) >= oh / 2)
        return false;
    const auto sx = std::min<size_t>(object.sourceWidth - 1, size_t((u / ow + 0.5) * object.sourceWidth));
    const auto sy = std::min<size_t>(object.sourceHeight - 1, size_t((v / oh + 0.5) * object.sourceHeight));
    const uint8_t* p = object.rgb.data() + (sy * object.sourceWidth + sx) * 3;
    rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
    return true;
}

void renderRoom(bool hand, int width, int height, uint64_t frame, uint8_t* dib, uint32_t stride,
                const Still* object = nullptr, const ObjectPose* pose = nullptr)
{
    uint64_t seed = frame * 0x2545F4914F6CDD1Dull + 7;
    uint64_t bits = 0;
    int left = 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = dib + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            int r = 70 + 30 * y / height, g = 95 + 40 * x / width, b = 130 + 50 * y / height;
            if (x > width / 8 && x < width / 3 && y > height / 6 && y < height / 2) {
                r = 40, g = 60, b = 70;  // a dark cupboard
            } else if (y > height * 4 / 5) {
                r = 60, g = 110, b = 80;  // green floor
            }
            if (hand && inHand(x, y, width, height, frame)) {
                const int shade = 10 * ((x + y) % 7) / 7;
                r = 220 - shade, g = 165 - shade, b = 130 - shade;
            }
            int rgb[3] = {r, g, b};
            if (object)
                onObject(*object, *pose, x, y, rgb);
            for (int ch = 0; ch < 3; ++ch) {
                if (left == 0) {
                    bits = splitmix(seed);
                    left = 32;
                }
                const int noise = int(bits & 3) % 3 - 1;
                bits >>= 2;
                --left;
                dst[3 * x + ch] = uint8_t(std::clamp(rgb[2 - ch] + noise, 0, 255));
            }
        }
        std::memset(dst + 3 * size_t(width), 0, stride - 3 * size_t(width));
    }
}

// The tour's picture: the named file, or the drawn one.
const Still* tourPicture(const std::string& file, std::string* problem)
{
    if (!file.empty())
        return pictureFor(file, problem);
    static const Still drawn{TourPicture(), uint32_t(kTourPictureWidth), uint32_t(kTourPictureHeight)};
    return &drawn;
}

// A scene's value made into what it draws.
struct Scene {
    enum class Kind { Bars, Image, Room, Hand, Tour, Held, Pose } kind = Kind::Bars;
    std::string file;  // the picture of the image, tour, held and pose scenes
};

bool parseScene(const std::string& value, Scene* scene, std::string* problem)
{
    using Kind = Scene::Kind;
    static const struct {
        const char* name;
        Kind kind;
        bool file;  // "name:<file>"
    } kNames[] = {{"bars", Kind::Bars, false}, {"room", Kind::Room, false},  {"hand", Kind::Hand, false},
                  {"tour", Kind::Tour, false}, {"image", Kind::Image, true}, {"tour", Kind::Tour, true},
                  {"held", Kind::Held, true},  {"pose", Kind::Pose, true}};
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    for (const auto& n : kNames) {
        if (name != n.name || n.file != (colon != std::string::npos))
            continue;
        scene->kind = n.kind;
        scene->file = n.file ? value.substr(colon + 1) : std::string();
        if (n.file && scene->file.empty()) {
            *problem = "no picture file named after \"" + name + ":\"";
            return false;
        }
        return true;
    }
    *problem = "no such scene (the scenes are bars, image:<file>, room, hand, held:<file>, pose:<file>, tour and "
               "tour:<file>)";
    return false;
}

}  // namespace

ObjectPose HeldObjectPose(int width, int height, uint64_t frame)
{
    // Held at its left edge above the palm, over the fingers, turning with
    // the hand; the palm and thumb stay in view below it, and the picture
    // stays clear of the room's dark cupboard.
    ObjectPose pose = handPose(width, height, frame);
    const double lift = height * 0.2;
    pose.centreX += lift * std::sin(pose.angle) + width * 0.16;
    pose.centreY -= lift * std::cos(pose.angle);
    pose.width = width / 3.0;
    return pose;
}

ObjectPose StandingObjectPose(int width, int height)
{
    return {width * 0.58, height * 0.45, 0.2, width / 3.0};
}

bool RenderScene(const std::string& value, int width, int height, uint64_t frame, int32_t brightness, uint8_t* dib,
                 uint32_t stride, std::string* problem)
{
    using Kind = Scene::Kind;
    std::string why;
    Scene scene;
    if (!parseScene(value, &scene, &why)) {
        if (problem)
            *problem = why;
        return false;
    }
    const Still* picture = nullptr;
    if (scene.kind == Kind::Image)
        picture = dib ? stillFor(scene.file, width, height, &why) : stillFor(scene.file, 1, 1, &why);
    else if (scene.kind == Kind::Tour)
        picture = tourPicture(scene.file, &why);
    else if (scene.kind == Kind::Held || scene.kind == Kind::Pose)
        picture = pictureFor(scene.file, &why);
    if (!why.empty()) {
        if (problem)
            *problem = why;
        return false;
    }
    if (!dib)
        return true;
    switch (scene.kind) {
    case Kind::Bars:
        renderBars(width, height, frame, brightness, dib, stride);
        break;
    case Kind::Image:
        renderImage(*picture, width, height, frame, dib, stride);
        break;
    case Kind::Room:
    case Kind::Hand:
        renderRoom(scene.kind == Kind::Hand, width, height, frame, dib, stride);
        break;
    case Kind::Tour: {
        const TourPhase phase = TourPhaseAt(frame);
        const ObjectPose pose = HeldObjectPose(width, height, frame);
        const bool holding = phase == TourPhase::HeldPicture;
        renderRoom(phase != TourPhase::EmptyRoom, width, height, frame, dib, stride, holding ? picture : nullptr,
                   holding ? &pose : nullptr);
        break;
    }
    case Kind::Held:
    case Kind::Pose: {
        const bool held = scene.kind == Kind::Held;
        const ObjectPose pose = held ? HeldObjectPose(width, height, frame) : StandingObjectPose(width, height);
        renderRoom(held, width, height, frame, dib, stride, picture, &pose);
        break;
    }
    }
    return true;
}

uint32_t DecodeFrameNumber(const uint8_t* pixels, int width, int height, int stride)
{
    const int columns = std::max(1, width / kBlock);
    uint32_t value = 0;
    for (int bit = 0; bit < kBarcodeBits; ++bit) {
        const int bx = (bit % columns) * kBlock;
        const int by = height - kBlock * (1 + bit / columns);
        if (by < kBlock)
            break;
        const uint8_t* p = pixels + size_t(by + kBlock / 2) * stride + 3 * size_t(bx + kBlock / 2);
        if (p[0] >= 128)
            value |= 1u << bit;
    }
    return value;
}

}  // namespace scenes
