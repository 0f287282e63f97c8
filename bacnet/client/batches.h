// Many items read in requests that each fit the device: batches of a planned
// size, and a batch the device refuses for its size read again as two
// halves, down to one item.
#pragma once

#include <cstddef>
#include <functional>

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
// Said of an item that, read alone, was still refused for its size: its
// outcome stands for the item (a failure ends the whole read).
using LoneItemRefused = std::function<BResult<void>(size_t index, const BacnetError& refusal)>;

// Items 0 to `items` - 1 in batches of at most `most` (at least 1), in
// order. A batch refused for its size (refused_for_size) is read again as
// two halves; any other failure ends the whole read with it.
BResult<void> read_in_batches(size_t items, size_t most, const ReadBatch& read, const LoneItemRefused& lone);

}  // namespace bacnet
