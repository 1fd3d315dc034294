// What the flat entry points of a file codec (JPEG, PNG) share: the argument
// checks, decoding from the caller's stream, a file or memory, and encoding
// into the caller's stream, a file or a block handed to the caller. Each
// extern "C" function of a codec forwards to the member of the same form;
// the parameters keep the flat functions' names, so the reported texts
// ("hStream is NULL", ...) are those of the flat interface. decode and encode
// are the codec's own stream functions; nothing here throws across the flat
// interface.
#pragma once

#include "TxCheck.hpp"
#include "files/file_streams.h"

namespace tx::files {

template <class Info, class Options>
struct CodecEntryPoints {
    using DecodeProc = TxResultCode (*)(HTxStream stream, Info* pInfo, TxImage** phImage);
    using EncodeProc = TxResultCode (*)(const TxImage* image, const Options& options, HTxStream stream);

    DecodeProc decode;
    EncodeProc encode;

    // ------------------------------------------------------------- loading

    // The caller's stream, which stays open and the caller's.
    TxResultCode loadEx(HTxStream hStream, Info* pInfo, TxImage** phImage) const
    {
        TX_ENTER();
        TX_CHECK_NULL(hStream);
        TX_CHECK_NULL(phImage);
        return guard([&]() -> TxResultCode {
            TX_TRY(decode(hStream, pInfo, phImage));
            return TX_OK;
        });
    }

    // From a file named by a narrow or wide name.
    template <class Char>
    TxResultCode loadFileEx(const Char* szFileName, Info* pInfo, TxImage** phImage) const
    {
        TX_ENTER();
        TX_CHECK_NULL(szFileName);
        TX_CHECK_NULL(phImage);
        return guard([&]() -> TxResultCode {
            StreamPtr stream;
            TX_TRY(openForReading(szFileName, &stream));
            TX_TRY(decode(stream.get(), pInfo, phImage));
            return TX_OK;
        });
    }

    // From the caller's block, read in place; an empty block may be null.
    TxResultCode loadMemoryEx(const void* pBuffer, uint32_t size, Info* pInfo, TxImage** phImage) const
    {
        TX_ENTER();
        if (size != 0)
            TX_CHECK_NULL(pBuffer);
        TX_CHECK_NULL(phImage);
        return guard([&]() -> TxResultCode {
            StreamPtr stream;
            TX_TRY(openForReading(pBuffer, size, &stream));
            TX_TRY(decode(stream.get(), pInfo, phImage));
            return TX_OK;
        });
    }

    // The forms without an information record: the Ex form's result, passed up.
    TxResultCode load(HTxStream hStream, TxImage** phImage) const
    {
        TX_ENTER();
        TX_TRY(loadEx(hStream, nullptr, phImage));
        return TX_OK;
    }

    template <class Char>
    TxResultCode loadFile(const Char* szFileName, TxImage** phImage) const
    {
        TX_ENTER();
        TX_TRY(loadFileEx(szFileName, nullptr, phImage));
        return TX_OK;
    }

    TxResultCode loadMemory(const void* pBuffer, uint32_t size, TxImage** phImage) const
    {
        TX_ENTER();
        TX_TRY(loadMemoryEx(pBuffer, size, nullptr, phImage));
        return TX_OK;
    }

    // -------------------------------------------------------------- saving

    TxResultCode saveEx(const TxImage* hImage, const Options* pOptions, HTxStream hStream) const
    {
        TX_ENTER();
        TX_CHECK_NULL(hImage);
        TX_CHECK_NULL(pOptions);
        TX_CHECK_NULL(hStream);
        return guard([&]() -> TxResultCode {
            TX_TRY(encode(hImage, *pOptions, hStream));
            return TX_OK;
        });
    }

    // Into a file, which is touched only once the image is encoded.
    template <class Char>
    TxResultCode saveFileEx(const TxImage* hImage, const Options* pOptions, const Char* szFileName) const
    {
        TX_ENTER();
        TX_CHECK_NULL(hImage);
        TX_CHECK_NULL(pOptions);
        TX_CHECK_NULL(szFileName);
        return guard([&]() -> TxResultCode {
            TX_TRY(encodeToFile([&](HTxStream stream) { return encode(hImage, *pOptions, stream); }, szFileName));
            return TX_OK;
        });
    }

    TxResultCode saveMemoryEx(const TxImage* hImage, const Options* pOptions, void** ppBuffer, uint32_t* pSize) const
    {
        TX_ENTER();
        TX_CHECK_NULL(hImage);
        TX_CHECK_NULL(pOptions);
        TX_CHECK_NULL(ppBuffer);
        TX_CHECK_NULL(pSize);
        return guard([&]() -> TxResultCode {
            TX_TRY(encodeToMemory([&](HTxStream stream) { return encode(hImage, *pOptions, stream); }, ppBuffer,
                                  pSize));
            return TX_OK;
        });
    }

    // The forms with the codec's one setting (quality, compression level)
    // in place of the options record: the Ex form's result, passed up.
    TxResultCode save(const TxImage* hImage, const Options& options, HTxStream hStream) const
    {
        TX_ENTER();
        TX_CHECK_NULL(hImage);
        TX_TRY(saveEx(hImage, &options, hStream));
        return TX_OK;
    }

    template <class Char>
    TxResultCode saveFile(const TxImage* hImage, const Options& options, const Char* szFileName) const
    {
        TX_ENTER();
        TX_TRY(saveFileEx(hImage, &options, szFileName));
        return TX_OK;
    }

    TxResultCode saveMemory(const TxImage* hImage, const Options& options, void** ppBuffer, uint32_t* pSize) const
    {
        TX_ENTER();
        TX_TRY(saveMemoryEx(hImage, &options, ppBuffer, pSize));
        return TX_OK;
    }
};

}  // namespace tx::files
