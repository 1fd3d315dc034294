#include "demo/results_box.h"

namespace demo {

void ResultsBox::Queue(std::string block)
{
    win32::EventLockGuard hold(textLock);
    blocks.push_back(std::move(block));
    // Blocks beyond the limit would be cut away at once anyway.
    size_t kept = 0;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        kept += it->size() + 2;
        if (kept > limit && it != blocks.rbegin()) {
            blocks.erase(blocks.begin(), it.base());
            break;
        }
    }
}

std::string ResultsBox::Compose(const std::string& oldText)
{
    std::deque<std::string> taken;
    {
        win32::EventLockGuard hold(textLock);
        taken.swap(blocks);
    }
    if (taken.empty())
        return oldText;
    std::string text;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        text += *it;
        text += "\r\n";
    }
    text += oldText;
    if (text.size() > limit) {
        // Cut at a line end so that no line is left half; the oldest lines go.
        size_t cut = text.rfind("\r\n", limit > 2 ? limit - 2 : 0);
        text.resize(cut == std::string::npos ? limit : cut + 2);
        // Never end inside a UTF-8 character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
    }
    return text;
}

}  // namespace demo
