// Streams the image-file functions open for themselves, and the two ways an
// encoder's output leaves them: as a block handed to the caller, or as a file.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "TxCheck.hpp"
#include "TxImages.hpp"

namespace tx::files {

TxResultCode openForReading(const wchar_t* szFileName, StreamPtr* pStream);
TxResultCode openForReading(const char* szFileName, StreamPtr* pStream);
// A read-only stream over the caller's block, which must outlive it.
TxResultCode openForReading(const void* pBuffer, uint32_t size, StreamPtr* pStream);

// Creates or overwrites the file with the bytes.
TxResultCode writeFile(const wchar_t* szFileName, const void* pBytes, uint32_t size);
TxResultCode writeFile(const char* szFileName, const void* pBytes, uint32_t size);

// Runs encode(stream) into a new memory stream and hands its block to the
// caller (freed with TxFree).
template <class Encode>
TxResultCode encodeToMemory(Encode&& encode, void** ppBuffer, uint32_t* pSize)
{
    HTxStream raw = nullptr;
    TX_TRY(TxMemoryStreamCreate(&raw));
    StreamPtr stream(raw);
    TX_TRY(encode(stream.get()));
    void* block = nullptr;
    uint32_t size = 0;
    TX_TRY(TxMemoryStreamDetachBuffer(stream.get(), &block, &size));
    *ppBuffer = block;
    *pSize = size;
    return TX_OK;
}

// Encodes into memory first and touches the file only once that succeeded:
// an encoder that refuses the image, or fails half-way, must not leave an
// existing file truncated or half-written.
template <class Encode, class Char>
TxResultCode encodeToFile(Encode&& encode, const Char* szFileName)
{
    void* block = nullptr;
    uint32_t size = 0;
    TX_TRY(encodeToMemory(std::forward<Encode>(encode), &block, &size));
    BlockPtr<> bytes(block);
    TX_TRY(writeFile(szFileName, bytes.get(), size));
    return TX_OK;
}

}  // namespace tx::files
