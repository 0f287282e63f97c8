#include "bacnet/client/batches.h"

#include <algorithm>

#include "bacnet/client/refusal.h"

namespace bacnet {

namespace {

BResult<void> read_range(size_t first, size_t count, const ReadBatch& read, const LoneItemRefused& lone) {
    auto done = read(first, count);
    if (done.ok() || !refused_for_size(done.error())) return done;
    if (count == 1) return lone(first, done.error());
    const size_t half = count / 2;
    if (auto front = read_range(first, half, read, lone); !front.ok()) return front;
    return read_range(first + half, count - half, read, lone);
}

}  // namespace

BResult<void> read_in_batches(size_t items, size_t most, const ReadBatch& read, const LoneItemRefused& lone) {
    most = std::max<size_t>(most, 1);
    for (size_t first = 0; first < items; first += most) {
        if (auto done = read_range(first, std::min(most, items - first), read, lone); !done.ok()) return done;
    }
    return {};
}

}  // namespace bacnet
