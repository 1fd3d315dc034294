// camera/simple_enumerator.h - the class list that every component factory
// and component class hands out as its "Enumerator".
#pragma once

#include <string>
#include <vector>

#include "camera/components.h"

// Describes a component through a module name, a version and a list of class names, all fixed at
// construction and exposed through Reset, MoveNext and GetCurrent. The error queries always report
// nothing: null texts and code 0. BSimpleEnumeratorObj adds interface lookup and a Release that
// runs delete on itself, so that variant must be created with new and never used after Release.
class BSimpleEnumerator : public IBEnumerator {
public:
    BSimpleEnumerator(const char* moduleName, const char* version, std::vector<std::string> classNames);

    const char* GetName() override { return moduleName_.c_str(); }
    const char* GetVersion() override { return version_.c_str(); }
    const char* GetErrorText(int) override { return nullptr; }
    const char* GetLastErrorText() override { return nullptr; }
    int GetLastError() override { return 0; }
    int Reset(const char* pattern) override;
    int MoveNext() override;
    int GetCurrent(char* buffer, int* pLength, int size) override;

private:
    std::string moduleName_;
    std::string version_;
    std::vector<std::string> classNames_;
    size_t position_;
};

class BSimpleEnumeratorObj : public BSimpleEnumerator, public IBCommonObj {
public:
    using BSimpleEnumerator::BSimpleEnumerator;
    void* QueryInterface(const char* name) override;
    void Release() override { delete this; }
};
