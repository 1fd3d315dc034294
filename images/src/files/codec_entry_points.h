// What the flat entry points of a codec share: decoding from a file or from
// memory through a stream opened for the call, and encoding into a file or
// into a block handed to the caller. decode and encode are the codec's own
// stream functions; nothing here throws across the flat interface.
#pragma once

#include "TxCheck.hpp"
#include "files/file_streams.h"

namespace tx::files {

template <class Info>
using DecodeProc = TxResultCode (*)(HTxStream stream, Info* pInfo, TxImage** phImage);

template <class Options>
using EncodeProc = TxResultCode (*)(const TxImage* image, const Options& options, HTxStream stream);

// From a file named by a narrow or wide name.
template <class Info, class Char>
TxResultCode decodeFile(DecodeProc<Info> decode, const Char* szFileName, Info* pInfo, TxImage** phImage)
{
    return guard([&]() -> TxResultCode {
        StreamPtr stream;
        TX_TRY(openForReading(szFileName, &stream));
        TX_TRY(decode(stream.get(), pInfo, phImage));
        return TX_OK;
    });
}

// From the caller's block, read in place.
template <class Info>
TxResultCode decodeMemory(DecodeProc<Info> decode, const void* pBuffer, uint32_t size, Info* pInfo,
                          TxImage** phImage)
{
    return guard([&]() -> TxResultCode {
        StreamPtr stream;
        TX_TRY(openForReading(pBuffer, size, &stream));
        TX_TRY(decode(stream.get(), pInfo, phImage));
        return TX_OK;
    });
}

// The caller's stream, which stays open and the caller's.
template <class Info>
TxResultCode decodeStream(DecodeProc<Info> decode, HTxStream stream, Info* pInfo, TxImage** phImage)
{
    return guard([&]() -> TxResultCode {
        TX_TRY(decode(stream, pInfo, phImage));
        return TX_OK;
    });
}

template <class Options>
TxResultCode encodeStream(EncodeProc<Options> encode, const TxImage* image, const Options& options,
                          HTxStream stream)
{
    return guard([&]() -> TxResultCode {
        TX_TRY(encode(image, options, stream));
        return TX_OK;
    });
}

// Into a file, which is touched only once the image is encoded.
template <class Options, class Char>
TxResultCode encodeFile(EncodeProc<Options> encode, const TxImage* image, const Options& options,
                        const Char* szFileName)
{
    return guard([&]() -> TxResultCode {
        TX_TRY(encodeToFile([&](HTxStream stream) { return encode(image, options, stream); }, szFileName));
        return TX_OK;
    });
}

template <class Options>
TxResultCode encodeMemory(EncodeProc<Options> encode, const TxImage* image, const Options& options, void** ppBuffer,
                          uint32_t* pSize)
{
    return guard([&]() -> TxResultCode {
        TX_TRY(encodeToMemory([&](HTxStream stream) { return encode(image, options, stream); }, ppBuffer, pSize));
        return TX_OK;
    });
}

}  // namespace tx::files
