// Several independent pieces of work run as one parallel call.
//
// Every parallel call ends by waiting for its slowest chunk, and on a loaded
// machine that may be a chunk whose thread the system has just preempted; so
// work that does not depend on each other goes into one call instead of one
// call each. Each part is split into chunks of grain items; the chunks of all
// parts are handed out in the order the parts were added (put the parts whose
// chunks vary most in cost first), and each chunk is run by exactly one
// thread. Run on one thread, every chunk is still run on its own, in order,
// so a part that keeps one result per chunk sees the same chunks either way.
#pragma once

#include <functional>
#include <vector>

namespace tarvex::Lumidor {

class WorkerPool;

class ParallelSection {
public:
    // Adds count items to be run as body(begin, end) over chunks of at most grain
    // items; a part of no items is left out.
    void add(int count, int grain, std::function<void(int, int)> body);
    // Runs every chunk of every part, shared among the pool's threads (on the
    // calling thread alone when pool is null), then forgets the parts.
    void run(WorkerPool* pool);

    // Chunks of a part of count items of grain items each.
    static int chunkCount(int count, int grain) { return grain < 1 ? count : (count + grain - 1) / grain; }

private:
    struct Part {
        int firstChunk = 0;
        int count = 0;
        int grain = 1;
        std::function<void(int, int)> body;
    };
    void runChunk(int chunk) const;

    std::vector<Part> parts_;
    int chunks_ = 0;
};

}  // namespace tarvex::Lumidor
