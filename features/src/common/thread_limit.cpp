#include "thread_limit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tarvex::Lumidor {

namespace {

// More threads than this are never worth asking for; larger values are taken
// as garbage rather than as "no limit".
constexpr long kLargestLimit = 4096;

}  // namespace

int parseThreadLimit(const char* text)
{
    if (text == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    long value = 0;
    int digits = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text, ++digits) {
        value = value * 10 + (*text - '0');
        if (value > kLargestLimit)
            return 0;
    }
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (digits == 0 || *text != '\0' || value < 1)
        return 0;
    return static_cast<int>(value);
}

int threadLimit()
{
    // Read once: a pool's size must not change under a running program because
    // something else edits the environment.
    static const int limit = parseThreadLimit(std::getenv(kThreadLimitVariable));
    return limit;
}

int poolThreadCount(int requested, int processors, int limit)
{
    const int wanted = requested <= 0 ? std::max(processors, 1) : requested;
    return limit > 0 ? std::min(wanted, limit) : wanted;
}

}  // namespace tarvex::Lumidor
