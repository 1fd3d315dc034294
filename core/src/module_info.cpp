// Module-information records, and the core's own, and the processor check.
#include "TxModuleInfo.hpp"

#include "TxCheck.hpp"
#include "win32/cpu.h"

namespace tx {
namespace {

// The wide field receives the text through TxStringCopyW, and its result is passed back unchanged.
TxResultCode copyText(const wchar_t* text, wchar_t (&field)[TX_MODULE_INFO_TEXT_LENGTH])
{
    return TxStringCopyW(text, field);
}

// The narrow form holds UTF-8; a text whose bytes would not fit is refused.
TxResultCode copyText(const wchar_t* text, char (&field)[TX_MODULE_INFO_TEXT_LENGTH])
{
    // The first call only measures the UTF-8 form, so an oversized text is refused before the
    // field is touched.
    const TxResultCode length = TxStringWToUtf8(text, nullptr);
    if (length < 0)
        return length;
    // A measured length equal to or above the field size is refused, so an accepted text always
    // leaves at least one byte of the field unused.
    if (length >= TX_MODULE_INFO_TEXT_LENGTH)
        return fail(TX_ERROR_OVERFLOW);
    const TxResultCode written = TxStringWToUtf8(text, field);
    // A successful copy returns TX_OK, not the number of bytes written.
    return written < 0 ? written : TX_OK;
}

// Serves both the wide and the narrow record. The text fields are copied in order and copying
// stops at the first failure, so the fields before it may already be filled.
template <class Info>
TxResultCode fill(const ModuleDescription& module, Info* pInfo, const wchar_t* nullMessage)
{
    TX_ENTER();
    TX_CHECK(pInfo != nullptr, TX_ERROR_NULL_ARGUMENT, nullMessage);
    TX_TRY(copyText(module.title, pInfo->Title));
    TX_TRY(copyText(module.product, pInfo->Product));
    TX_TRY(copyText(module.company, pInfo->Company));
    TX_TRY(copyText(module.notice, pInfo->Notice));
    pInfo->VersionMajor = module.versionMajor;
    pInfo->VersionMinor = module.versionMinor;
    pInfo->VersionBuild = module.versionBuild;
    pInfo->VersionRevision = module.versionRevision;
    return TX_OK;
}

}  // namespace

TxResultCode fillModuleInfo(const ModuleDescription& module, TxModuleInfoW* pInfo, const wchar_t* nullMessage)
{
    return fill(module, pInfo, nullMessage);
}

TxResultCode fillModuleInfo(const ModuleDescription& module, TxModuleInfoA* pInfo, const wchar_t* nullMessage)
{
    return fill(module, pInfo, nullMessage);
}

}  // namespace tx

// Reports the core's own fixed description through the wide record.
extern "C" TxResultCode TxCoreGetInfoW(TxModuleInfoW* pInfo)
{
    static constexpr tx::ModuleDescription kCore = {
        L"Tarvenic Core 2.4", L"Tarvenic Core", L"Tarvenic", L"Core runtime of the Tarvex libraries", 2, 4, 2, 1};
    return tx::fillModuleInfo(kCore, pInfo);
}

// The answer is turned into 1 or 0 for C callers.
extern "C" int TxCpuHasSse2(void)
{
    return win32::ProcessorHasSse2() ? 1 : 0;
}
