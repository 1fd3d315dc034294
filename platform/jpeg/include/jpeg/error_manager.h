// libjpeg's standard error manager, made fit for a library: the error exit
// jumps back to the caller's setjmp on `jump` instead of ending the program,
// and a warning (corrupt data, data cut short) sets `warned` instead of being
// printed.
//
// A function that calls libjpeg sets `jump` first and holds only plain data
// until libjpeg returns: the long jump skips destructors.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace jpeg {

struct ErrorManager {
    jpeg_error_mgr base;  // first: libjpeg hands this pointer back
    std::jmp_buf jump;
    bool warned;
};

// Fills the manager (warned false); returns the pointer to store in the
// libjpeg object's err.
jpeg_error_mgr* initErrorManager(ErrorManager* manager);

}  // namespace jpeg
