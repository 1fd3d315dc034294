// The image library's module-information record, wide and narrow.
#include "TxModuleInfo.hpp"
#include "tximages/files.h"

namespace {

// One description serves both the wide and the narrow record, so the two calls report the same
// module text and numbers.
constexpr tx::ModuleDescription kImages = {
    L"Tarvenic Images 2.4", L"Tarvenic Images", L"Tarvenic", L"Image library of the Tarvex libraries", 2, 4, 0, 0};

}  // namespace

extern "C" TxResultCode TxImagesGetInfoW(TxModuleInfoW* pInfo)
{
    return tx::fillModuleInfo(kImages, pInfo);
}

extern "C" TxResultCode TxImagesGetInfoA(TxModuleInfoA* pInfo)
{
    return tx::fillModuleInfo(kImages, pInfo);
}
