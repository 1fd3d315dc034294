// The JPEG codec's error manager: libjpeg's standard one, with the exit
// replaced by a long jump back to the function that called libjpeg, and
// messages kept instead of printed.
#include "files/jpeg_library.h"

#include "files/library_message.h"

namespace tx::files {

namespace {

JpegErrorManager& managerOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

// Keeps the formatted message; a library has no console to print to.
void keepMessage(j_common_ptr cinfo)
{
    (*cinfo->err->format_message)(cinfo, managerOf(cinfo).message);
}

[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(managerOf(cinfo).jump, 1);
}

}  // namespace

jpeg_error_mgr* initJpegErrorManager(JpegErrorManager* manager)
{
    jpeg_error_mgr* base = jpeg_std_error(&manager->base);
    base->error_exit = jumpBack;
    base->output_message = keepMessage;
    manager->message[0] = '\0';
    return base;
}

TxResultCode failJpeg(const JpegErrorManager& manager)
{
    return failWithLibraryMessage(manager.message, sizeof manager.message);
}

}  // namespace tx::files
