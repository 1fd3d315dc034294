// The core's module-information record and the processor check.
#include "TxCheck.hpp"
#include "win32/cpu.h"

extern "C" TxResultCode TxCoreGetInfoW(TxModuleInfoW* pInfo)
{
    TX_ENTER();
    TX_TRY(TxStringCopyW(L"Tarvenic Core 2.4", pInfo->Title));
    TX_TRY(TxStringCopyW(L"Tarvenic Core", pInfo->Product));
    TX_TRY(TxStringCopyW(L"Tarvenic", pInfo->Company));
    TX_TRY(TxStringCopyW(L"Core runtime of the Tarvex libraries", pInfo->Notice));
    pInfo->VersionMajor = 2;
    pInfo->VersionMinor = 4;
    pInfo->VersionBuild = 2;
    pInfo->VersionRevision = 1;
    return TX_OK;
}

extern "C" int TxCpuHasSse2(void)
{
    return win32::ProcessorHasSse2() ? 1 : 0;
}
