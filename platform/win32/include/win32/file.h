// Stands in for the Win32 file functions (CreateFile, ReadFile, WriteFile,
// SetFilePointerEx, GetFileSizeEx, FlushFileBuffers, CloseHandle) over POSIX
// file descriptors.
//
// Each function carries the name of the call it replaces, so a caller that
// sees it fail reports that name. A failed call returns false (or
// kInvalidHandleValue) and leaves the reason in GetLastError() as a Win32
// error code of the calling thread.
//
// Sharing: POSIX has no share modes, so this layer keeps a table of the files
// this process holds open and refuses an open that the share modes of the
// handles already open (or the share mode of the new open) do not allow, as
// the system does. Other processes are not covered.
#pragma once

#include <cstdint>

namespace win32 {

using FileHandle = int;
constexpr FileHandle kInvalidHandleValue = -1;

// Desired access.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;

// Share mode: what other opens of the same file may do while this one lives.
constexpr uint32_t kFileShareRead = 0x1u;
constexpr uint32_t kFileShareWrite = 0x2u;

// Creation dispositions, with the system's values.
enum class CreationDisposition : uint32_t {
    CreateNew = 1,        // create; fail when the file exists
    CreateAlways = 2,     // create, or open and cut to length 0
    OpenExisting = 3,     // open; fail when the file does not exist
    OpenAlways = 4,       // open, or create when it does not exist
    TruncateExisting = 5  // open an existing file and cut it to length 0 (needs write access)
};

// Move methods of SetFilePointerEx.
enum class MoveMethod : uint32_t { Begin = 0, Current = 1, End = 2 };

// Error codes left by a failed call (the system's values).
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorAccessDenied = 5;  // also: the path names a directory
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorNegativeSeek = 131;
constexpr uint32_t kErrorInvalidName = 123;  // also: a wide name that is not Unicode text
constexpr uint32_t kErrorFilenameTooLong = 206;

// The error code of this thread's last failed call.
uint32_t GetLastError();

// Opens or creates a file. path is handed to the system unchanged (bytes).
// Directories are refused with kErrorAccessDenied. Truncation happens only
// after the share check passed.
FileHandle CreateFileA(const char* path, uint32_t desiredAccess, uint32_t shareMode,
                       CreationDisposition disposition);
// The same with a wide path, converted to UTF-8 for the system. A path holding
// a surrogate unit or a value past U+10FFFF fails with kErrorInvalidName.
FileHandle CreateFileW(const wchar_t* path, uint32_t desiredAccess, uint32_t shareMode,
                       CreationDisposition disposition);

// Reads up to count bytes; retries interrupted and short reads until count
// bytes are read or the file ends. *bytesRead holds the bytes read, also on failure.
bool ReadFile(FileHandle file, void* buffer, uint32_t count, uint32_t* bytesRead);

// Writes count bytes; retries interrupted and short writes. When the device
// is full it stops and reports success with the bytes it managed, as the
// system does, so the caller sees the short count. *bytesWritten holds the
// bytes written, also on failure.
bool WriteFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* bytesWritten);

// Moves the file position; a resulting position below 0 fails with
// kErrorNegativeSeek and leaves the position unchanged. newPosition may be null.
bool SetFilePointerEx(FileHandle file, int64_t distance, MoveMethod method, int64_t* newPosition);

bool GetFileSizeEx(FileHandle file, int64_t* size);

// Commits written data to the device. Files that cannot be synchronised
// (devices, pipes) have nothing held back and succeed.
bool FlushFileBuffers(FileHandle file);

// Closes the handle; it is gone afterwards even when the close reports an error.
bool CloseHandle(FileHandle file);

}  // namespace win32
