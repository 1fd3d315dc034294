// The class list of a factory or component.
#include "camera/simple_enumerator.h"

#include <algorithm>
#include <cstring>

// A null module name or version becomes an empty string. The position starts on the first class
// name, so a name is current before any MoveNext.
BSimpleEnumerator::BSimpleEnumerator(const char* moduleName, const char* version, std::vector<std::string> classNames)
    : moduleName_(moduleName ? moduleName : ""), version_(version ? version : ""), classNames_(std::move(classNames)),
      position_(0)
{
}

int BSimpleEnumerator::Reset(const char* pattern)
{
    // "*" has no case: the comparison without regard to case is exact.
    if (!pattern || std::strcmp(pattern, "*") != 0)
        return 1;
    position_ = 0;
    return 0;
}

// Returns 0 while a name is current after the step and 1 at or past the end. With two names, the
// first call moves to the second and returns 0; the next returns 1.
int BSimpleEnumerator::MoveNext()
{
    if (position_ >= classNames_.size())
        return 1;
    ++position_;
    return position_ >= classNames_.size() ? 1 : 0;
}

int BSimpleEnumerator::GetCurrent(char* buffer, int* pLength, int size)
{
    // On success *pLength gets the full length with its terminator, and a short buffer gets a
    // truncated, terminated copy. For example, "Grabber" with size 4 writes "Gra" and sets 8.
    if (!pLength || position_ >= classNames_.size())
        return 1;
    const std::string& name = classNames_[position_];
    *pLength = int(name.size() + 1);
    if (buffer && size > 0) {
        const size_t n = std::min(name.size(), size_t(size - 1));
        std::memcpy(buffer, name.data(), n);
        buffer[n] = 0;
    }
    return 0;
}

void* BSimpleEnumeratorObj::QueryInterface(const char* name)
{
    return BFindInterface(name, {{"Enumerator", static_cast<IBEnumerator*>(this)}});
}
