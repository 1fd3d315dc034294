// TxModuleInfo.hpp - how each library answers its module-information call.
// For the implementation of the Tarvex libraries only (C++).
#pragma once

#include "TxCore.h"

namespace tx {

struct ModuleDescription {
    const wchar_t* title;
    const wchar_t* product;
    const wchar_t* company;
    const wchar_t* notice;
    int32_t versionMajor, versionMinor, versionBuild, versionRevision;
};

// The whole body of a library's info function (TxImagesGetInfoW, ...): a null
// record gives -11 with nullMessage; otherwise it copies the four texts in
// order (UTF-8 in the narrow record), then the version. A failed copy is
// passed up and leaves the later fields untouched.
TxResultCode fillModuleInfo(const ModuleDescription& module, TxModuleInfoW* pInfo,
                            const wchar_t* nullMessage = L"pInfo is NULL");
TxResultCode fillModuleInfo(const ModuleDescription& module, TxModuleInfoA* pInfo,
                            const wchar_t* nullMessage = L"pInfo is NULL");

}  // namespace tx
