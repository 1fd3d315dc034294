// demo/results_box.h - the text of the recognition page's results box.
// The player thread queues one block per frame with results; the GUI thread
// takes all queued blocks at once and puts them on top of the box's text,
// the newest first, keeping at most the newest `limit` bytes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "win32/event_lock.h"

namespace demo {

class ResultsBox {
public:
    static constexpr size_t kDefaultLimit = 64 * 1024;
    explicit ResultsBox(size_t limit = kDefaultLimit) : limit(limit) {}

    // Player thread.
    void Queue(std::string block);
    // GUI thread: the box's new text from its old text.
    std::string Compose(const std::string& oldText);

    win32::EventLock textLock;

private:
    size_t limit;
    std::deque<std::string> blocks;
};

}  // namespace demo
