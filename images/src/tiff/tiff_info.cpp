// The TxTiffInfo record: filled from a directory, freed as a whole.
#include "tiff/tiff_info.h"

#include <algorithm>
#include <cstring>

#include "tiff/tiff_constants.h"

namespace tx::tiff {

namespace {

// Copies bytes into a new block from TxAlloc (null for none).
TxResultCode copyBlock(const void* data, size_t bytes, void** ppBlock)
{
    *ppBlock = nullptr;
    // An empty source yields a null block and TX_OK, not an error, so absent or empty values read
    // as null.
    if (bytes == 0)
        return TX_OK;
    // TxAlloc takes a 32-bit size; anything larger fails as out of memory rather than being
    // truncated.
    if (bytes > UINT32_MAX)
        return fail(TX_ERROR_OUT_OF_MEMORY);
    TX_TRY(TxAlloc(uint32_t(bytes), ppBlock));
    std::memcpy(*ppBlock, data, bytes);
    return TX_OK;
}

// A missing tag leaves the record zeroed; otherwise its type, its count and a copy of its raw
// bytes are taken.
TxResultCode copyTagValue(const TagValue* tag, TxTiffTagValue* pValue)
{
    *pValue = TxTiffTagValue{};
    if (tag == nullptr)
        return TX_OK;
    pValue->Type = tag->type;
    pValue->Count = tag->count;
    return copyBlock(tag->data.data(), tag->data.size(), &pValue->Data);
}

// An ASCII tag: the text with its zeros, and how many strings it holds.
TxResultCode copyText(const Directory& directory, uint16_t tagNumber, char** pText, uint32_t* pCount)
{
    const TagValue* tag = directory.find(tagNumber);
    *pText = nullptr;
    if (pCount != nullptr)
        *pCount = 0;
    // A missing tag, or one that is not ASCII, gives a null text and a count of 0.
    if (tag == nullptr || tag->type != kAscii)
        return TX_OK;
    void* block = nullptr;
    TX_TRY(copyBlock(tag->data.data(), tag->data.size(), &block));
    *pText = static_cast<char*>(block);
    // Each string ends with a zero, so counting zero bytes counts the strings: the bytes 'ab', 0,
    // 'cd', 0 give 2.
    if (pCount != nullptr)
        *pCount = uint32_t(std::count(tag->data.begin(), tag->data.end(), uint8_t(0)));
    return TX_OK;
}

TxTiffRational toRecord(const Rational& value) { return TxTiffRational{value.numerator, value.denominator}; }

// Every block is stored into info as soon as it is made, so when a later step fails, fillInfo can
// hand info to TxTiffInfoFree and every block made so far is freed.
TxResultCode fillBlocks(const Directory& directory, const Layout& layout, TxTiffInfo& info)
{
    std::vector<TxTiffChannel> channels(layout.samples);
    for (uint32_t i = 0; i < layout.samples; ++i)
        channels[i] = TxTiffChannel{layout.bitsPerSample[i], layout.sampleFormats[i], layout.extraKinds[i]};
    void* block = nullptr;
    TX_TRY(copyBlock(channels.data(), channels.size() * sizeof(TxTiffChannel), &block));
    info.Channels = static_cast<TxTiffChannel*>(block);

    std::vector<TxTiffChunk> chunks(layout.offsets.size());
    // Files without byte counts, which checkStorage allows only when uncompressed, get 0 as every
    // chunk's size.
    for (size_t i = 0; i < chunks.size(); ++i)
        chunks[i] = TxTiffChunk{layout.offsets[i], layout.byteCounts.empty() ? 0 : layout.byteCounts[i]};
    TX_TRY(copyBlock(chunks.data(), chunks.size() * sizeof(TxTiffChunk), &block));
    info.Chunks = static_cast<TxTiffChunk*>(block);
    info.ChunkCount = uint32_t(chunks.size());

    TX_TRY(copyText(directory, kDocumentName, &info.DocumentName, &info.DocumentNameCount));
    TX_TRY(copyText(directory, kImageDescription, &info.ImageDescription, &info.ImageDescriptionCount));
    TX_TRY(copyText(directory, kMake, &info.Make, &info.MakeCount));
    TX_TRY(copyText(directory, kModel, &info.Model, &info.ModelCount));
    TX_TRY(copyText(directory, kPageName, &info.PageName, &info.PageNameCount));
    TX_TRY(copyText(directory, kSoftware, &info.Software, &info.SoftwareCount));
    // DateTime has passed validDateTime, so it is a single string and needs no count.
    TX_TRY(copyText(directory, kDateTime, &info.DateTime, nullptr));
    TX_TRY(copyText(directory, kArtist, &info.Artist, &info.ArtistCount));
    TX_TRY(copyText(directory, kHostComputer, &info.HostComputer, &info.HostComputerCount));
    TX_TRY(copyText(directory, kCopyright, &info.RightsNotice, &info.RightsNoticeCount));
    TX_TRY(copyTagValue(directory.find(kColorMap), &info.ColorMap));
    TX_TRY(copyTagValue(directory.find(kSMinSampleValue), &info.SMinSampleValue));
    TX_TRY(copyTagValue(directory.find(kSMaxSampleValue), &info.SMaxSampleValue));

    if (!directory.others.empty()) {
        size_t count = directory.others.size();
        // The array is zeroed and OtherTagCount rises before each copy, so if a copy fails,
        // TxTiffInfoFree walks exactly the entries reached, whose Data is either a block or null.
        TX_TRY(TxAllocZeroed(uint32_t(count * sizeof(TxTiffOtherTag)), &block));
        info.OtherTags = static_cast<TxTiffOtherTag*>(block);
        for (const auto& [tag, value] : directory.others) {
            TxTiffOtherTag& other = info.OtherTags[info.OtherTagCount++];
            other.Tag = tag;
            TX_TRY(copyTagValue(&value, &other.Value));
        }
    }
    return TX_OK;
}

}  // namespace

TxResultCode fillInfo(const Directory& directory, const Layout& layout, TxTiffInfo* pInfo)
{
    TxTiffInfo& info = *pInfo;
    // Clearing first leaves null every pointer that fillBlocks never reaches, which TxTiffInfoFree
    // depends on after a failure.
    info = TxTiffInfo{};
    info.SubfileKind = int32_t(layout.subfileKind);
    info.Width = layout.width;
    info.Height = layout.height;
    info.SamplesPerPixel = layout.samples;
    info.ExtraSampleCount = layout.extraCount;
    info.Compression = layout.compression;
    info.Photometric = layout.photometric;
    info.Threshholding = layout.threshholding;
    info.CellWidth = layout.cellWidth;
    info.CellLength = layout.cellLength;
    info.FillOrder = layout.fillOrder;
    info.StorageKind = layout.tiles ? TX_TIFF_STORAGE_TILES : TX_TIFF_STORAGE_STRIPS;
    info.Orientation = layout.orientation;
    // Tiled images report RowsPerStrip as 0; for strips it is the value checkStorage settled on,
    // never more than the height.
    info.RowsPerStrip = layout.tiles ? 0 : layout.rowsPerStrip;
    info.XResolution = toRecord(layout.xResolution);
    info.YResolution = toRecord(layout.yResolution);
    info.PlanarConfiguration = layout.planarConfiguration;
    info.XPosition = toRecord(layout.xPosition);
    info.YPosition = toRecord(layout.yPosition);
    info.ResolutionUnit = layout.resolutionUnit;
    info.PageNumber[0] = layout.pageNumber[0];
    info.PageNumber[1] = layout.pageNumber[1];
    info.Predictor = layout.predictor;
    info.TileWidth = layout.tileWidth;
    info.TileLength = layout.tileLength;
    info.TilesAcross = uint32_t(layout.tilesAcross);
    info.TilesDown = uint32_t(layout.tilesDown);
    TxResultCode result = fillBlocks(directory, layout, info);
    if (result < 0) {
        TxTiffInfoFree(pInfo);
        // Failure leaves no block allocated and the record cleared; the error code goes back
        // through passUp.
        return passUp(result);
    }
    return TX_OK;
}

}  // namespace tx::tiff

// Accepts null; frees each block the record owns, then clears the record so no freed pointer stays
// in it.
extern "C" void TxTiffInfoFree(TxTiffInfo* pInfo)
{
    if (pInfo == nullptr)
        return;
    TxFree(pInfo->Channels);
    TxFree(pInfo->Chunks);
    char* texts[] = {pInfo->DocumentName, pInfo->ImageDescription, pInfo->Make, pInfo->Model, pInfo->PageName,
                     pInfo->Software, pInfo->DateTime, pInfo->Artist, pInfo->HostComputer, pInfo->RightsNotice};
    for (char* text : texts)
        TxFree(text);
    TxFree(pInfo->ColorMap.Data);
    TxFree(pInfo->SMinSampleValue.Data);
    TxFree(pInfo->SMaxSampleValue.Data);
    // Each entry's value is freed before the array that holds it.
    for (uint32_t i = 0; i < pInfo->OtherTagCount; ++i)
        TxFree(pInfo->OtherTags[i].Value.Data);
    TxFree(pInfo->OtherTags);
    *pInfo = TxTiffInfo{};
}
