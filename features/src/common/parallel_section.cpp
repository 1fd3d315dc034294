/*
 * Numbers the chunks of all added parts consecutively, so `run` can map any chunk index back to
 * its part and item range, whether on one thread or through the pool's `ForEach`, one chunk per
 * claim.
 */
#include "parallel_section.h"

#include <algorithm>

#include "worker_pool.h"

namespace tarvex::Lumidor {

void ParallelSection::add(int count, int grain, std::function<void(int, int)> body)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    // A part's first chunk is the running total; count 10 with grain 4 takes three chunks.
    parts_.push_back({chunks_, count, grain, std::move(body)});
    chunks_ += chunkCount(count, grain);
}

void ParallelSection::runChunk(int chunk) const
{
    // A section holds a handful of parts.
    std::size_t p = 0;
    while (p + 1 < parts_.size() && parts_[p + 1].firstChunk <= chunk)
        ++p;
    const Part& part = parts_[p];
    // Chunk 5 of a part starting at chunk 3 with grain 4 covers items 8 up to min(count, 12).
    const int begin = (chunk - part.firstChunk) * part.grain;
    part.body(begin, std::min(part.count, begin + part.grain));
}

void ParallelSection::run(WorkerPool* pool)
{
    // Clears the parts even when a body throws.
    struct Forget {
        ParallelSection* section;
        ~Forget()
        {
            section->parts_.clear();
            section->chunks_ = 0;
        }
    } forget{this};
    if (pool == nullptr || pool->ThreadCount() <= 1) {
        for (int chunk = 0; chunk < chunks_; ++chunk)
            runChunk(chunk);
        return;
    }
    pool->ForEach(chunks_, 1, [this](int begin, int end) {
        for (int chunk = begin; chunk < end; ++chunk)
            runChunk(chunk);
    });
}

}  // namespace tarvex::Lumidor
