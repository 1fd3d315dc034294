// The video module's module-information record.
#include "TxModuleInfo.hpp"
#include "TxVideo.h"

namespace {

// Title, product, company, description, then the four version numbers, which the
// module-information test reads back.
constexpr tx::ModuleDescription kVideo = {
    L"Tarvenic Video 2.0", L"Tarvenic Video", L"Tarvenic", L"Video module of the Tarvex libraries", 2, 0, 1, 0};

}  // namespace

extern "C" TxResultCode TxVideoGetInfoW(TxModuleInfoW* pInfo)
{
    return tx::fillModuleInfo(kVideo, pInfo);
}
