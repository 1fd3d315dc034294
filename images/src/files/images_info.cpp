// The image library's module-information record, wide and narrow.
#include "TxCheck.hpp"
#include "tximages/files.h"

namespace {

constexpr const wchar_t* kTitle = L"Tarvenic Images 2.4";
constexpr const wchar_t* kProduct = L"Tarvenic Images";
constexpr const wchar_t* kCompany = L"Tarvenic";
constexpr const wchar_t* kNotice = L"Image library of the Tarvex libraries";
constexpr int32_t kVersion[] = {2, 4, 0, 0};

template <class Info>
void setVersion(Info* pInfo)
{
    pInfo->VersionMajor = kVersion[0];
    pInfo->VersionMinor = kVersion[1];
    pInfo->VersionBuild = kVersion[2];
    pInfo->VersionRevision = kVersion[3];
}

}  // namespace

extern "C" TxResultCode TxImagesGetInfoW(TxModuleInfoW* pInfo)
{
    TX_ENTER();
    TX_CHECK_NULL(pInfo);
    TX_TRY(TxStringCopyW(kTitle, pInfo->Title));
    TX_TRY(TxStringCopyW(kProduct, pInfo->Product));
    TX_TRY(TxStringCopyW(kCompany, pInfo->Company));
    TX_TRY(TxStringCopyW(kNotice, pInfo->Notice));
    setVersion(pInfo);
    return TX_OK;
}

extern "C" TxResultCode TxImagesGetInfoA(TxModuleInfoA* pInfo)
{
    TX_ENTER();
    TX_CHECK_NULL(pInfo);
    // The texts are ASCII, so their UTF-8 forms fit the fields as the wide ones do.
    TX_TRY(TxStringWToUtf8(kTitle, pInfo->Title));
    TX_TRY(TxStringWToUtf8(kProduct, pInfo->Product));
    TX_TRY(TxStringWToUtf8(kCompany, pInfo->Company));
    TX_TRY(TxStringWToUtf8(kNotice, pInfo->Notice));
    setVersion(pInfo);
    return TX_OK;
}
