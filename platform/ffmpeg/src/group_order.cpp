/*
 * Keeps two maps, rank to packet and packet to rank, which start as the identity and are rewritten
 * one group at a time when Learn sorts that group's packets by presentation time. Start and End
 * find a group by binary search over the sorted group starts. The maps and the per-group learnt
 * flags sit behind one mutex, so a reader on any thread sees a group either fully learnt or still
 * in decoding order.
 */
#include "group_order.hpp"

#include <algorithm>
#include <numeric>

namespace ffmpeg {

GroupOrder::GroupOrder(std::vector<int32_t> starts, int32_t packets)
    : starts_(std::move(starts)), packets_(packets)
{
    // With 0 first, upper_bound minus one never falls before begin for any i >= 0. For example,
    // starts {5, 9} with 12 packets become {0, 5, 9}; Start(3) is 0, End(3) is 5, and End(10) is
    // 12.
    if (starts_.empty() || starts_.front() != 0)
        starts_.insert(starts_.begin(), 0);
    learnt_.assign(starts_.size(), 0);
    rankOf_.resize(std::size_t(packets_));
    std::iota(rankOf_.begin(), rankOf_.end(), 0);
    packetOf_ = rankOf_;
}

int32_t GroupOrder::Start(int32_t i) const
{
    return *(std::upper_bound(starts_.begin(), starts_.end(), i) - 1);
}

int32_t GroupOrder::End(int32_t i) const
{
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), i);
    return next == starts_.end() ? packets_ : *next;
}

bool GroupOrder::Learnt(int32_t i) const
{
    const std::size_t group = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin() - 1);
    std::lock_guard guard(lock_);
    return learnt_[group] != 0;
}

void GroupOrder::Learn(int32_t start, const std::vector<int64_t>& pts)
{
    const int32_t end = End(start);
    std::vector<int32_t> order(std::size_t(end - start));
    std::iota(order.begin(), order.end(), start);
    auto timeOf = [&](int32_t packet) {
        const std::size_t at = std::size_t(packet - start);
        // Packets past the end of pts sort as INT64_MAX, and stable_sort keeps them in decoding
        // order after the timed ones. With start 5, group end 9 and pts {40, 20}, the order
        // becomes 6, 5, 7, 8.
        return at < pts.size() ? pts[at] : INT64_MAX;
    };
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return timeOf(a) < timeOf(b); });
    const std::size_t group = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), start) - starts_.begin() - 1);
    std::lock_guard guard(lock_);
    // The group's ranks are exactly start to end-1, so learning one group never moves a rank into
    // another group.
    for (std::size_t r = 0; r < order.size(); ++r) {
        packetOf_[std::size_t(start) + r] = order[r];
        rankOf_[std::size_t(order[r])] = start + int32_t(r);
    }
    learnt_[group] = 1;
}

int32_t GroupOrder::RankOfPacket(int32_t decodeIndex) const
{
    std::lock_guard guard(lock_);
    return rankOf_[std::size_t(decodeIndex)];
}

int32_t GroupOrder::PacketOfRank(int32_t rank) const
{
    std::lock_guard guard(lock_);
    return packetOf_[std::size_t(rank)];
}

}  // namespace ffmpeg
