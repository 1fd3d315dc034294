// The object table behind the GDI stand-in: DIB sections, device bitmaps and
// memory device contexts, reached only through handles that this file made.
#include "gdi/gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

// Both records are copied with memcpy and read at byte offsets below, so their sizes must match
// the bitmap file layouts exactly.
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the information header has the size bitmap files use");
static_assert(sizeof(RGBQUAD) == 4, "colour table entries are four bytes");

namespace {

// Header sizes CreateDIBSection accepts: exactly 40 or 108, or any size of 124 and up.
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kV4HeaderSize = 108;
constexpr DWORD kV5HeaderSize = 124;
constexpr size_t kMaskOffset = 40;  // masks follow the 40-byte part of any header
// Cap on a section's pixel storage, 2^31 bytes; larger requests fail before anything is allocated.
constexpr uint64_t kMaxSectionBytes = uint64_t(1) << 31;

// One table entry for a DIB section, a device bitmap or the shared stock bitmap. For a section,
// description.bmBits points into bits; moving the Bitmap into the table moves only the unique_ptr,
// so that address stays the one handed to the caller.
struct Bitmap {
    bool isDibSection = false;
    bool isStock = false;
    BITMAP description{};
    // Copy of the creating header with biSize forced to 40 and biSizeImage set to the pixel byte
    // count.
    BITMAPINFOHEADER header{};
    DWORD bitfields[3]{};
    std::vector<RGBQUAD> colors;
    std::unique_ptr<uint8_t[]> bits;
    uintptr_t selectedInto = 0;  // the context holding it, 0 for none
};

struct DeviceContext {
    // Handle of the bitmap this context holds; it starts as the stock bitmap's handle.
    uintptr_t selected = 0;
};

using Object = std::variant<Bitmap, DeviceContext>;

// No method locks: each caller takes lock first and keeps it while it uses a pointer from find,
// since erase frees the object that pointer refers to.
class ObjectTable {
public:
    std::mutex lock;

    uintptr_t add(Object object)
    {
        // Handles grow by kHandleStep and are not handed out again after erase, so a deleted
        // handle stays unknown.
        uintptr_t handle = next_;
        next_ += kHandleStep;
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    template <class T>
    T* find(uintptr_t handle)
    {
        auto it = objects_.find(handle);
        // Null both for an unknown handle and for a handle of the other kind, so a context passed
        // where a bitmap is wanted is refused the same way.
        return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
    }

    void erase(uintptr_t handle) { objects_.erase(handle); }

    // The bitmap every new context holds until another one is selected.
    uintptr_t stockBitmap()
    {
        // Made on the first request, which comes from CreateCompatibleDC under the table lock; its
        // 1x1, 1-bit description has no bits.
        if (stock_ == 0) {
            Bitmap bitmap;
            bitmap.isStock = true;
            bitmap.description = BITMAP{0, 1, 1, 2, 1, 1, nullptr};
            stock_ = add(std::move(bitmap));
        }
        return stock_;
    }

private:
    // Handles look like aligned addresses but are only keys of this table.
    static constexpr uintptr_t kHandleStep = 16;
    uintptr_t next_ = 0x7A000010;
    uintptr_t stock_ = 0;
    std::unordered_map<uintptr_t, Object> objects_;
};

ObjectTable& table()
{
    // A function-local static is constructed once even when threads race for it, so the table
    // needs no setup call.
    static ObjectTable instance;
    return instance;
}

// The handle only becomes a lookup key; nothing is read through it.
uintptr_t key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

bool validBitCount(unsigned bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// memcpy reads the mask at any alignment inside the caller's buffer.
DWORD readDword(const uint8_t* p)
{
    DWORD value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

// Validates the header, copies masks and colour table, allocates zeroed pixels and only then
// registers the bitmap under the lock, so a failing request adds nothing to the table.
extern "C" HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                    DWORD offset)
{
    // Cleared first so every failing return leaves the caller's pointer null.
    if (ppvBits != nullptr)
        *ppvBits = nullptr;
    if (pbmi == nullptr || hdc != nullptr || hSection != nullptr || offset != 0 || usage != DIB_RGB_COLORS)
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, &pbmi->bmiHeader, sizeof header);
    if (header.biSize != kInfoHeaderSize && header.biSize != kV4HeaderSize && header.biSize < kV5HeaderSize)
        return nullptr;
    unsigned bits = header.biBitCount;
    // INT32_MIN is refused because its magnitude does not fit the LONG height of the description.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN || header.biPlanes != 1 ||
        !validBitCount(bits))
        return nullptr;
    bool bitfields = header.biCompression == BI_BITFIELDS;
    if (header.biCompression != BI_RGB && !(bitfields && (bits == 16 || bits == 32)))
        return nullptr;

    // The description and the byte count use the magnitude; the sign survives only in the stored
    // header. For biHeight -2 the height is 2.
    uint64_t height = header.biHeight < 0 ? uint64_t(-int64_t(header.biHeight)) : uint64_t(header.biHeight);
    // Rows pad to whole DWORDs: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12 bytes.
    uint64_t rowBytes = (uint64_t(header.biWidth) * bits + 31) / 32 * 4;
    if (rowBytes * height > kMaxSectionBytes)
        return nullptr;

    Bitmap bitmap;
    bitmap.isDibSection = true;
    const auto* raw = reinterpret_cast<const uint8_t*>(pbmi);
    // With BI_BITFIELDS the masks sit at byte 40, after a 40-byte header or inside a longer one;
    // otherwise 16 and 32 bits get the 5-5-5 and 8-8-8 defaults, and other depths keep zero masks.
    if (bitfields) {
        for (int i = 0; i < 3; ++i)
            bitmap.bitfields[i] = readDword(raw + kMaskOffset + 4 * i);
    } else if (bits == 16) {
        bitmap.bitfields[0] = 0x7C00;
        bitmap.bitfields[1] = 0x3E0;
        bitmap.bitfields[2] = 0x1F;
    } else if (bits == 32) {
        bitmap.bitfields[0] = 0xFF0000;
        bitmap.bitfields[1] = 0xFF00;
        bitmap.bitfields[2] = 0xFF;
    }
    if (bits <= 8) {
        // Palette depths keep 2^bits entries unless biClrUsed names fewer: 8 bits with biClrUsed 3
        // keeps 3, with 0 or 300 keeps 256. The caller's buffer must hold that many entries after
        // the header.
        uint32_t full = 1u << bits;
        uint32_t count = header.biClrUsed == 0 || header.biClrUsed > full ? full : header.biClrUsed;
        size_t tableOffset = header.biSize + (bitfields && header.biSize == kInfoHeaderSize ? 12 : 0);
        bitmap.colors.resize(count);
        std::memcpy(bitmap.colors.data(), raw + tableOffset, count * sizeof(RGBQUAD));
    }
    // The trailing () zero-fills the pixels; nothrow turns a failed allocation into a null return
    // instead of an exception.
    bitmap.bits.reset(new (std::nothrow) uint8_t[rowBytes * height]());
    if (!bitmap.bits)
        return nullptr;

    bitmap.header = header;
    bitmap.header.biSize = kInfoHeaderSize;
    bitmap.header.biSizeImage = DWORD(rowBytes * height);
    // The description holds the positive height and the pixel address that GetObjectW reports as
    // bmBits.
    bitmap.description = BITMAP{0, header.biWidth, LONG(height), LONG(rowBytes), 1, WORD(bits), bitmap.bits.get()};
    void* pixels = bitmap.bits.get();

    auto& objects = table();
    std::lock_guard guard(objects.lock);
    uintptr_t handle = objects.add(std::move(bitmap));
    if (ppvBits != nullptr)
        *ppvBits = pixels;
    return reinterpret_cast<HBITMAP>(handle);
}

// Only a description is made: the initial bits argument is ignored and no pixel storage exists.
extern "C" HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void*)
{
    if (width <= 0 || height <= 0 || planes != 1 || !validBitCount(bitCount))
        return nullptr;
    Bitmap bitmap;
    // Device rows pad to 16 bits: 5 pixels at 24 bits give (120 + 15) / 16 * 2 = 16 bytes.
    LONG rowBytes = LONG((uint64_t(width) * bitCount + 15) / 16 * 2);
    bitmap.description = BITMAP{0, width, height, rowBytes, 1, WORD(bitCount), nullptr};
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    return reinterpret_cast<HBITMAP>(objects.add(std::move(bitmap)));
}

// A size query with null pv ignores count. A section is written whole only when count holds a
// DIBSECTION; a smaller count that holds a BITMAP gets the plain description, and a device bitmap
// gets a BITMAP whatever the count.
extern "C" int GetObjectW(HGDIOBJ h, int count, void* pv)
{
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    const Bitmap* bitmap = objects.find<Bitmap>(key(h));
    if (bitmap == nullptr)
        return 0;
    int full = bitmap->isDibSection ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    if (pv == nullptr)
        return full;
    if (bitmap->isDibSection && count >= int(sizeof(DIBSECTION))) {
        DIBSECTION section{};
        section.dsBm = bitmap->description;
        section.dsBmih = bitmap->header;
        std::memcpy(section.dsBitfields, bitmap->bitfields, sizeof section.dsBitfields);
        std::memcpy(pv, &section, sizeof section);
        return int(sizeof section);
    }
    if (count >= int(sizeof(BITMAP))) {
        std::memcpy(pv, &bitmap->description, sizeof(BITMAP));
        return int(sizeof(BITMAP));
    }
    return 0;
}

extern "C" HDC CreateCompatibleDC(HDC hdc)
{
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    // A non-null hdc must be a live context of this table; otherwise it plays no part.
    if (hdc != nullptr && objects.find<DeviceContext>(key(hdc)) == nullptr)
        return nullptr;
    DeviceContext context;
    context.selected = objects.stockBitmap();
    return reinterpret_cast<HDC>(objects.add(context));
}

// Moves the context to h and returns the handle it held before, which for a fresh context is the
// stock bitmap; selecting that back later releases h.
extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    DeviceContext* context = objects.find<DeviceContext>(key(hdc));
    Bitmap* bitmap = objects.find<Bitmap>(key(h));
    if (context == nullptr || bitmap == nullptr)
        return nullptr;
    // A bitmap lives in one context at a time; the stock one may be shared.
    if (!bitmap->isStock && bitmap->selectedInto != 0 && bitmap->selectedInto != key(hdc))
        return nullptr;
    uintptr_t previous = context->selected;
    // The old bitmap is released before the new one is marked, so reselecting the bitmap a context
    // already holds leaves it marked rather than cleared.
    if (Bitmap* old = objects.find<Bitmap>(previous); old != nullptr && !old->isStock)
        old->selectedInto = 0;
    if (!bitmap->isStock)
        bitmap->selectedInto = key(hdc);
    context->selected = key(h);
    return reinterpret_cast<HGDIOBJ>(previous);
}

// Releases the bitmap the context holds so DeleteObject can free it afterwards; that bitmap stays
// in the table.
extern "C" BOOL DeleteDC(HDC hdc)
{
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    DeviceContext* context = objects.find<DeviceContext>(key(hdc));
    if (context == nullptr)
        return 0;
    if (Bitmap* bitmap = objects.find<Bitmap>(context->selected); bitmap != nullptr && !bitmap->isStock)
        bitmap->selectedInto = 0;
    objects.erase(key(hdc));
    return 1;
}

extern "C" BOOL DeleteObject(HGDIOBJ h)
{
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    Bitmap* bitmap = objects.find<Bitmap>(key(h));
    // A bitmap still held by a context is refused; the stock bitmap reports success but is kept,
    // since contexts may hold it.
    if (bitmap == nullptr || bitmap->selectedInto != 0)
        return 0;
    if (!bitmap->isStock)
        objects.erase(key(h));
    return 1;
}

extern "C" BOOL GdiFlush(void)
{
    // Drawing is never batched here: the bits are always current.
    return 1;
}

namespace {

// Null when the context is unknown or holds a device or stock bitmap, neither of which has a
// colour table.
Bitmap* selectedSection(ObjectTable& objects, HDC hdc)
{
    DeviceContext* context = objects.find<DeviceContext>(key(hdc));
    if (context == nullptr)
        return nullptr;
    Bitmap* bitmap = objects.find<Bitmap>(context->selected);
    return bitmap != nullptr && bitmap->isDibSection ? bitmap : nullptr;
}

// Clamps to the entries that exist: with 3 entries, start 2 and count 8 give 1, and start 5 gives
// 0.
UINT entriesInRange(const Bitmap& bitmap, UINT start, UINT count)
{
    size_t size = bitmap.colors.size();
    if (start >= size)
        return 0;
    return UINT(std::min<size_t>(count, size - start));
}

}  // namespace

extern "C" UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors)
{
    auto& objects = table();
    std::lock_guard guard(objects.lock);
    Bitmap* bitmap = selectedSection(objects, hdc);
    if (bitmap == nullptr || colors == nullptr)
        return 0;
    UINT copied = entriesInRange(*bitmap, start, count);
    // Skipping the copy when nothing is in range keeps start from indexing past the table.
    if (copied != 0)
        std::memcpy(colors, bitmap->colors.data() + start, copied * sizeof(RGBQUAD));
    return copied;
}
