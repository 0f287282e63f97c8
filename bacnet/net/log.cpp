/*
 * Keeps one process-wide receiver in an atomic; the release store pairs with the acquire load.
 */
#include "bacnet/net/log.h"

#include <atomic>

namespace bacnet::log {

namespace {
std::atomic<Receiver> g_receiver{nullptr};
}

void set_receiver(Receiver r) { g_receiver.store(r, std::memory_order_release); }
Receiver receiver() { return g_receiver.load(std::memory_order_acquire); }

}  // namespace bacnet::log
