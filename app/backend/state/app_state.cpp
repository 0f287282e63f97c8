/*
 * Hands out subscriber process identifiers, prunes the COV subscription list and pools one peer's
 * object-read sockets. A read borrows a Lease from ObjectSockets. When the lease is destroyed, it
 * gives its socket back under the pool's mutex, unless an exception is unwinding past it; in that
 * case the socket is dropped. The pool keeps at most kKeptIdle sockets idle.
 */
#include "app/backend/state/app_state.h"

#include <algorithm>

namespace app {

uint32_t next_cov_process_id() {
    // A function-local atomic, so concurrent callers each get a distinct number; fetch_add returns
    // the value before adding, so the first call gives 1.
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

void remove_cov_subscription(std::vector<CovSubscriptionInfo>& list, const std::string& object_type,
                             uint32_t object_instance) {
    std::erase_if(list, [&](const CovSubscriptionInfo& s) {
        return s.object_type == object_type && s.object_instance == object_instance;
    });
}

ObjectSockets::ObjectSockets(bacnet::net::SocketAddress peer, bacnet::net::UdpSocket first) : peer_(std::move(peer)) {
    idle_.push_back(std::move(first));
}

ObjectSockets::Lease::Lease(ObjectSockets* owner, bacnet::net::UdpSocket socket)
    : owner_(owner), socket_(std::move(socket)), exceptions_(std::uncaught_exceptions()) {}

ObjectSockets::Lease::Lease(Lease&& o) noexcept
    : owner_(std::exchange(o.owner_, nullptr)), socket_(std::move(o.socket_)), exceptions_(o.exceptions_) {
    // Moving from a std::optional leaves the source engaged with a moved-from socket, so this
    // reset is what keeps the moved-from lease's destructor from giving anything back.
    o.socket_.reset();
}

ObjectSockets::Lease::~Lease() {
    // Unwinding past the lease means the read did not finish its use.
    if (!owner_ || !socket_ || std::uncaught_exceptions() > exceptions_) return;
    owner_->give_back(std::move(*socket_));
}

bacnet::BResult<ObjectSockets::Lease> ObjectSockets::borrow() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!idle_.empty()) {
            // The one given back last: reads one after another go from one socket.
            Lease lease(this, std::move(idle_.back()));
            idle_.pop_back();
            return lease;
        }
    }
    // Bound after the mutex is let go, so a slow bind holds up no other borrow or give-back.
    auto bound = bacnet::bind_request_socket(peer_);
    if (!bound.ok()) return bacnet::fail(std::move(bound).error());
    return Lease(this, std::move(bound).value());
}

size_t ObjectSockets::idle() const {
    std::lock_guard<std::mutex> g(mutex_);
    return idle_.size();
}

void ObjectSockets::give_back(bacnet::net::UdpSocket socket) {
    std::lock_guard<std::mutex> g(mutex_);
    // With kKeptIdle already idle, the returned socket is destroyed when the parameter leaves
    // scope: a fifth socket given back while four wait is closed.
    if (idle_.size() < kKeptIdle) idle_.push_back(std::move(socket));
}

}  // namespace app
