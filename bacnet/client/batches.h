// Many items read in requests that each fit the device: batches of a planned
// size, a few of them side by side, a batch the device refuses for its size
// read again as two halves, down to one item, and a batch whose answer was
// lost asked again while the device is heard and the read's time lasts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "bacnet/codec/apdu.h"
#include "bacnet/model/error.h"

namespace bacnet {

// The largest APDU a device takes, when it cannot be read: a size every
// BACnet/IP device of the usual kinds accepts. Whatever a device says, no
// request or answer is planned past 1476 octets (the most this client takes
// in one datagram), nor below 50 (the least the standard allows).
constexpr size_t kDefaultMaxApdu = 480;
using codec::kLargestMaxApdu;
using codec::kSmallestMaxApdu;

// Reads one batch: `count` items from `first` on.
using ReadBatch = std::function<BResult<void>(size_t first, size_t count)>;
// Said of an item that, read alone, was still refused (for its size, or as
// `BatchPlan::split_also` says): its outcome stands for the item (a failure
// ends the whole read).
using LoneItemRefused = std::function<BResult<void>(size_t index, const BacnetError& refusal)>;

// Items 0 to `items` - 1 in batches of at most `most` (at least 1), in
// order, one at a time. A batch refused for its size (refused_for_size) is
// read again as two halves; any other failure ends the whole read with it.
BResult<void> read_in_batches(size_t items, size_t most, const ReadBatch& read, const LoneItemRefused& lone);

// Items `first` to `first + count - 1`.
struct BatchRange {
    size_t first = 0;
    size_t count = 0;
};

// Reads several batches side by side: one outcome per range, in order.
using ReadBatches = std::function<std::vector<BResult<void>>(std::span<const BatchRange> ranges)>;

// How a read in batches goes.
struct BatchPlan {
    size_t most = 1;        // items a batch, at first (at least 1)
    size_t side_by_side = 1;  // batches read at once (at least 1)
    // A batch that timed out after all its sends is read again while the
    // read is younger than this, provided the device answered some request
    // of the read (a silent device fails the read in one deadline). Zero:
    // never again.
    std::chrono::nanoseconds bound{0};
    // The most items a batch that the device took (shared by the reads of
    // one link; 0: none known). A refusal for size lowers it to the larger
    // half of the refused batch, and the read goes on with batches of that.
    std::atomic<size_t>* fits = nullptr;
    // Refusals that, beside those for size, are read again as halves (and
    // said of a lone item); they do not lower `fits`.
    std::function<bool(const BacnetError&)> split_also;
};

// Items 0 to `items` - 1 as `plan` says. The ranges handed to `read` never
// overlap and cover every item once between them, whatever the order in
// which they come; the first failure that is neither split nor read again
// ends the whole read.
BResult<void> read_in_batches(size_t items, const BatchPlan& plan, const ReadBatches& read,
                              const LoneItemRefused& lone);

}  // namespace bacnet
