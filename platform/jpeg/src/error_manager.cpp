/*
 * Callbacks set up by initErrorManager turn libjpeg's fatal error into a longjmp to the manager's
 * jump buffer, record warnings in warned and print nothing. Each callback finds the manager by
 * casting cinfo->err, which works because base is its first member.
 */
#include "jpeg/error_manager.h"

namespace jpeg {

namespace {

ErrorManager& managerOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(managerOf(cinfo).jump, 1);
}

// Level -1 is a warning; higher levels are trace messages.
void noteWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        managerOf(cinfo).warned = true;
}

void printNothing(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* initErrorManager(ErrorManager* manager)
{
    jpeg_error_mgr* base = jpeg_std_error(&manager->base);
    base->error_exit = jumpBack;
    base->emit_message = noteWarning;
    base->output_message = printNothing;
    manager->warned = false;
    return base;
}

}  // namespace jpeg
