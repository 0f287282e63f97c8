/*
 * Reads many items as a queue of ranges: each round takes up to the window's count of ranges,
 * halves and retries first, then new batches of the current size, and hands them to the caller's
 * reader. A batch refused for size, or as split_also says, is split in halves down to one item,
 * which goes to the lone callback; a timeout is asked again while the device has been heard and
 * the bound lasts; any other failure ends the read.
 */
#include "bacnet/client/batches.h"

#include <algorithm>
#include <deque>

#include "bacnet/client/refusal.h"

namespace bacnet {

namespace {

// Whether the device said anything to the request: an answer, or a refusal.
bool device_answered(const BResult<void>& outcome) {
    if (outcome.ok()) return true;
    const BacnetError& e = outcome.error();
    // A refusal or an answer too long still shows the device is there and answering.
    return e.refusal.has_value() || e.cause == ErrorCause::AnswerTooLong;
}

// Lowers the shared count to `count` unless it is lower already.
void lower_to(std::atomic<size_t>& fits, size_t count) {
    size_t known = fits.load();
    // Zero means unknown and is always replaced; a failed compare_exchange_weak reloads known, so
    // the loop stops once another thread has stored a value at or below count.
    while ((known == 0 || known > count) && !fits.compare_exchange_weak(known, count)) {
    }
}

}  // namespace

BResult<void> read_in_batches(size_t items, const BatchPlan& plan, const ReadBatches& read,
                              const LoneItemRefused& lone) {
    const auto start = std::chrono::steady_clock::now();
    // The learned size shared through fits caps the planned size, so a later read on the link
    // starts from batches the device has taken.
    size_t most = std::max<size_t>(plan.most, 1);
    if (plan.fits != nullptr) {
        if (const size_t known = plan.fits->load(); known != 0) most = std::min(most, known);
    }
    const size_t window = std::max<size_t>(plan.side_by_side, 1);
    // Halves and batches asked again go before the items not yet asked for.
    std::deque<BatchRange> pending;
    size_t next = 0;
    bool heard = false;
    std::vector<BatchRange> ranges;
    while (!pending.empty() || next < items) {
        ranges.clear();
        while (ranges.size() < window && !pending.empty()) {
            ranges.push_back(pending.front());
            pending.pop_front();
        }
        while (ranges.size() < window && next < items) {
            const size_t count = std::min(most, items - next);
            ranges.push_back({next, count});
            next += count;
        }
        auto outcomes = read(ranges);
        // Each range must get its own outcome; otherwise outcomes cannot be paired with ranges and
        // the read fails.
        if (outcomes.size() != ranges.size()) return fail(BacnetError::protocol_error("Batch outcomes lost"));
        // Once any outcome of the read shows the device answered, timeouts in this and later
        // rounds may be asked again.
        heard = heard || std::any_of(outcomes.begin(), outcomes.end(), device_answered);
        std::vector<BatchRange> again;
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (outcomes[i].ok()) continue;
            const BatchRange r = ranges[i];
            const BacnetError& e = outcomes[i].error();
            const bool for_size = refused_for_size(e);
            if (for_size || (plan.split_also && plan.split_also(e))) {
                if (r.count == 1) {
                    if (auto done = lone(r.first, e); !done.ok()) return done;
                    continue;
                }
                // Example: a refused batch of 7 becomes 3 and 4, and most drops to 4, so new
                // batches are no larger than the larger half.
                const size_t half = r.count / 2;
                if (for_size) {
                    most = std::min(most, r.count - half);
                    if (plan.fits != nullptr) lower_to(*plan.fits, most);
                }
                again.push_back({r.first, half});
                again.push_back({r.first + half, r.count - half});
                continue;
            }
            // A lost answer costs this batch one more ask, not the read; a
            // device that answered nothing of it is not waited for again.
            if (e.kind == ErrorKind::Timeout && heard && std::chrono::steady_clock::now() - start < plan.bound) {
                again.push_back(r);
                continue;
            }
            return fail(e);
        }
        // Inserted at the front in order, so halves run before untouched items and the first half
        // before the second.
        pending.insert(pending.begin(), again.begin(), again.end());
    }
    return {};
}

BResult<void> read_in_batches(size_t items, size_t most, const ReadBatch& read, const LoneItemRefused& lone) {
    // A window of one range per round, no shared fits, no split_also, and a zero bound, so a
    // timeout is never asked again.
    const BatchPlan plan{.most = most};
    return read_in_batches(
        items, plan,
        [&](std::span<const BatchRange> ranges) {
            std::vector<BResult<void>> out;
            for (const auto& r : ranges) out.push_back(read(r.first, r.count));
            return out;
        },
        lone);
}

}  // namespace bacnet
