// File streams: a system file handle, opened by mode, access and share, and
// the stream operations over it.
#include "stream_record.h"

namespace {

// Accepts the mode values from txfmAppend through txfmTruncate inclusive; anything else is
// rejected in createFileStream before the file is touched.
bool validMode(int mode)
{
    return mode >= txfmAppend && mode <= txfmTruncate;
}

// Append and open-or-create both open the file or create it when absent; append differs only in
// the seek to the end that createFileStream makes after opening.
win32::CreationDisposition dispositionFor(int mode)
{
    switch (mode) {
    case txfmCreate: return win32::CreationDisposition::CreateAlways;
    case txfmCreateNew: return win32::CreationDisposition::CreateNew;
    case txfmOpen: return win32::CreationDisposition::OpenExisting;
    case txfmTruncate: return win32::CreationDisposition::TruncateExisting;
    case txfmAppend:
    case txfmOpenOrCreate:
    default: return win32::CreationDisposition::OpenAlways;
    }
}

// Each access bit maps on its own to a generic right, so a value carrying both bits asks for read
// and write.
uint32_t desiredAccessFor(int access)
{
    return ((access & txfaRead) ? win32::kGenericRead : 0u) | ((access & txfaWrite) ? win32::kGenericWrite : 0u);
}

// The same for sharing: with neither bit (txfsNone) the share mode is 0, and other opens of the
// file are refused while this handle lasts.
uint32_t shareModeFor(int share)
{
    return ((share & txfsRead) ? win32::kFileShareRead : 0u) | ((share & txfsWrite) ? win32::kFileShareWrite : 0u);
}

// Opens the file through `openFile` (the narrow or wide system call, reported as
// `openName` when it fails) and wraps it in a stream record.
template <class Path, class Open>
TxResultCode createFileStream(const Path* szPath, int mode, int access, int share, HTxStream* pHStream,
                              Open openFile, const wchar_t* openName)
{
    // All arguments are checked before the system call, so an invalid one never opens, creates or
    // truncates a file.
    TX_CHECK_NULL(szPath);
    TX_CHECK_NULL(pHStream);
    TX_CHECK(access >= txfaRead && access <= txfaReadWrite, TX_ERROR_INVALID_ARGUMENT, L"access is invalid");
    TX_CHECK(share >= txfsNone && share <= txfsReadWrite, TX_ERROR_INVALID_ARGUMENT, L"share is invalid");
    TX_CHECK(validMode(mode), TX_ERROR_INVALID_ARGUMENT, L"mode is invalid");
    // Truncation is allowed only with write-only access; txfmTruncate with read or read-write
    // access is refused.
    TX_CHECK(mode != txfmTruncate || access == txfaWrite, TX_ERROR_INVALID_ARGUMENT,
             L"mode txfmTruncate specified with access other than txfaWrite");

    const win32::FileHandle file = openFile(szPath, desiredAccessFor(access), shareModeFor(share), dispositionFor(mode));
    // The failure is reported under the name of the system call actually used.
    if (file == win32::kInvalidHandleValue)
        return tx::failWin32(openName);

    // Append moves the handle to the current end once, at open; if that seek fails the handle is
    // closed so it does not leak.
    if (mode == txfmAppend && !win32::SetFilePointerEx(file, 0, win32::MoveMethod::End, nullptr)) {
        win32::CloseHandle(file);
        return tx::failWin32(L"SetFilePointer");
    }

    TxStream* s = nullptr;
    // File streams are always seekable; the record is made only after the file opened, and if
    // making it fails the handle is closed before the error passes up.
    const TxResultCode made =
        tx::newStreamRecord(txskFile, (access & txfaRead) != 0, (access & txfaWrite) != 0, true, true, &s);
    if (made < 0) {
        win32::CloseHandle(file);
        return tx::passUp(made);
    }
    s->File = file;
    *pHStream = s;
    return TX_OK;
}

int openWriteAccess(int mode)
{
    // Append and truncate get write-only access (txfmTruncate requires it); every other mode gets
    // read-write.
    return mode == txfmAppend || mode == txfmTruncate ? txfaWrite : txfaReadWrite;
}

TxResultCode fileRead(TxStream& s, void* pBuffer, uint32_t count, uint32_t* pCountRead)
{
    uint32_t read = 0;
    // The read may deliver fewer than count bytes; the number actually read is stored, and nothing
    // is stored on failure.
    if (!win32::ReadFile(s.File, pBuffer, count, &read))
        return tx::failWin32(L"ReadFile");
    *pCountRead = read;
    return TX_OK;
}

TxResultCode fileReadByte(TxStream& s, int* pValue)
{
    uint8_t byte = 0;
    uint32_t read = 0;
    // A successful read of zero bytes, at the end of the file, is reported as -1 rather than as an
    // error.
    if (!win32::ReadFile(s.File, &byte, 1, &read))
        return tx::failWin32(L"ReadFile");
    *pValue = read == 1 ? byte : -1;
    return TX_OK;
}

TxResultCode fileWrite(TxStream& s, const void* pBuffer, uint32_t count)
{
    uint32_t written = 0;
    if (!win32::WriteFile(s.File, pBuffer, count, &written))
        return tx::failWin32(L"WriteFile");
    // A partial write counts as an IO error, even though some bytes have already reached the file.
    TX_CHECK(written == count, TX_ERROR_IO, L"Not all bytes were written to the file");
    return TX_OK;
}

TxResultCode fileWriteByte(TxStream& s, int value)
{
    // Only the low eight bits of value are written.
    const auto byte = static_cast<uint8_t>(value);
    uint32_t written = 0;
    if (!win32::WriteFile(s.File, &byte, 1, &written))
        return tx::failWin32(L"WriteFile");
    TX_CHECK(written == 1, TX_ERROR_IO, L"Byte was not written to a file");
    return TX_OK;
}

TxResultCode fileGetPosition(TxStream& s, int64_t* pValue)
{
    int64_t position = 0;
    // Moving by 0 from the current position reports that position without changing it.
    if (!win32::SetFilePointerEx(s.File, 0, win32::MoveMethod::Current, &position))
        return tx::failWin32(L"SetFilePointer");
    *pValue = position;
    return TX_OK;
}

TxResultCode fileSetPosition(TxStream& s, int64_t value)
{
    // Positions are absolute, counted from the start of the file.
    if (!win32::SetFilePointerEx(s.File, value, win32::MoveMethod::Begin, nullptr))
        return tx::failWin32(L"SetFilePointer");
    return TX_OK;
}

TxResultCode fileSeek(TxStream& s, int64_t offset, int origin)
{
    // The same arithmetic as memory streams, so both kinds agree on every
    // origin; the file's own size stands for the end.
    int64_t current = 0;
    int64_t end = 0;
    // Only the figure the origin needs is fetched, the position for txsoCurrent and the size for
    // txsoEnd; the other stays 0.
    if (origin == txsoCurrent && !win32::SetFilePointerEx(s.File, 0, win32::MoveMethod::Current, &current))
        return tx::failWin32(L"SetFilePointer");
    if (origin == txsoEnd && !win32::GetFileSizeEx(s.File, &end))
        return tx::failWin32(L"GetFileSizeEx");
    int64_t target = 0;
    // A refusal from seekTarget is returned before the file pointer moves, leaving the position
    // unchanged.
    if (const TxResultCode refused = tx::seekTarget(offset, origin, current, end, &target); refused < 0)
        return refused;
    return fileSetPosition(s, target);
}

TxResultCode fileFlush(TxStream& s)
{
    if (!win32::FlushFileBuffers(s.File))
        return tx::failWin32(L"FlushFileBuffers");
    return TX_OK;
}

TxResultCode fileClose(TxStream& s)
{
    // The handle and open flag are cleared before CloseHandle, so even a failed close leaves the
    // record closed and a second close cannot reach the same handle.
    const win32::FileHandle file = s.File;
    const bool owned = s.OwnsData != 0;
    s.File = win32::kInvalidHandleValue;
    s.IsOpen = 0;
    // Only a handle the record owns is closed; otherwise it is just forgotten.
    if (owned && !win32::CloseHandle(file))
        return tx::failWin32(L"CloseHandle");
    return TX_OK;
}

}  // namespace

namespace tx {

// isOpen and releaseStorage are left null: a file stream supplies neither.
const StreamKindOps kFileStreamOps = {
    .read = fileRead,
    .readByte = fileReadByte,
    .write = fileWrite,
    .writeByte = fileWriteByte,
    .getPosition = fileGetPosition,
    .setPosition = fileSetPosition,
    .seek = fileSeek,
    .flush = fileFlush,
    .close = fileClose,
    .isOpen = nullptr,
    .releaseStorage = nullptr,
};

}  // namespace tx

extern "C" TxResultCode TxFileStreamCreateW(const wchar_t* szPath, int mode, int access, int share, HTxStream* pHStream)
{
    TX_ENTER();
    return createFileStream(szPath, mode, access, share, pHStream, win32::CreateFileW, L"CreateFileW");
}

extern "C" TxResultCode TxFileStreamCreateA(const char* szPath, int mode, int access, int share, HTxStream* pHStream)
{
    TX_ENTER();
    return createFileStream(szPath, mode, access, share, pHStream, win32::CreateFileA, L"CreateFileA");
}

extern "C" TxResultCode TxFileStreamOpenReadW(const wchar_t* szPath, HTxStream* pHStream)
{
    TX_ENTER();
    // Opens an existing file read-only, letting others read but not write it meanwhile.
    TX_TRY(TxFileStreamCreateW(szPath, txfmOpen, txfaRead, txfsRead, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxFileStreamOpenReadA(const char* szPath, HTxStream* pHStream)
{
    TX_ENTER();
    TX_TRY(TxFileStreamCreateA(szPath, txfmOpen, txfaRead, txfsRead, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxFileStreamOpenWriteW(const wchar_t* szPath, int mode, HTxStream* pHStream)
{
    TX_ENTER();
    // Access follows the mode through openWriteAccess, and the file is opened with no sharing.
    TX_TRY(TxFileStreamCreateW(szPath, mode, openWriteAccess(mode), txfsNone, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxFileStreamOpenWriteA(const char* szPath, int mode, HTxStream* pHStream)
{
    TX_ENTER();
    TX_TRY(TxFileStreamCreateA(szPath, mode, openWriteAccess(mode), txfsNone, pHStream));
    return TX_OK;
}
