// AppState: everything the back end remembers between commands, in five parts.
// Each part but the listener flag sits behind its own lock. A task waiting for a
// lock holds no worker thread; `disconnect` gives up on the client link after
// 500 ms.
//
// Lock order: `connect_lock`, then `client_link`, then `connection`, and the
// shared client socket's own lock (ClientSocket) after `client_link`; whoever
// holds one of them takes only locks that come later. Locks are held together
// in three places only: `connect` holds `connect_lock` while it takes
// `client_link` and then `connection`, one at a time and each only to store;
// the blocking jobs of `read_tags` and `write_tag` take the socket's lock under
// `client_link`; and `sim_start`, `sim_stop` and the shutdown take `simulator`
// under their own start lock (cmd_sim.cpp). `connection` is held by every
// other command only to copy the record (the object reads, browse and
// inspection included: their requests run after it is let go, their sockets
// borrowed from ObjectSockets, whose own lock is held only to lend and take
// back); `cov_subscriptions` is only ever held alone, and the COV listener
// only tries locks, one at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/backend/state/records.h"
#include "app/backend/runtime/task.h"
#include "app/backend/runtime/task_lock.h"
#include "bacnet/client/batches.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/util/result.h"

namespace bacnet {
struct SimulatorShared;  // the running simulator's shared state (device module)
}

namespace app {

// A value behind its own lock. Access goes through a guard that holds the lock
// for as long as it lives. A task waits for it with
// `co_await part.acquire(resumer)` and gives its worker back meanwhile; a
// thread waits with lock() or try_lock_for().
template <class T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_) owner_->lock_.unlock();
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Guard(Guarded* owner) : owner_(owner) {}
        Guarded* owner_;
    };

    // A task's wait for the lock; the task goes on through `resume`.
    class [[nodiscard]] Acquire {
    public:
        bool await_ready() { return owner_->lock_.try_lock(); }
        bool await_suspend(std::coroutine_handle<> task) { return owner_->lock_.enqueue(waiter_, task); }
        Guard await_resume() { return Guard(owner_); }

    private:
        friend class Guarded;
        Acquire(Guarded* owner, TaskResumer resume) : owner_(owner) { waiter_.resume = std::move(resume); }
        Guarded* owner_;
        TaskLock::Waiter waiter_;
    };

    Acquire acquire(TaskResumer resume) { return Acquire(this, std::move(resume)); }
    // Waits as long as it takes, holding the calling thread.
    Guard lock() {
        lock_.lock();
        return Guard(this);
    }
    // Never waits: empty when another holder has it.
    std::optional<Guard> try_lock() {
        if (!lock_.try_lock()) return std::nullopt;
        return Guard(this);
    }
    // Waits at most `wait`, holding the calling thread.
    std::optional<Guard> try_lock_for(std::chrono::milliseconds wait) {
        if (!lock_.try_lock_for(wait)) return std::nullopt;
        return Guard(this);
    }

private:
    TaskLock lock_;
    T value_{};
};

// The client UDP socket that `connect` opens, shared by the stored link and
// the blocking jobs of `connect`, `read_tags` and `write_tag`. Its own plain
// lock keeps one job at a time on it. A job that ends abnormally while it
// holds the lock leaves it poisoned: the socket may be mid-request, so no
// later job may trust it.
class ClientSocket {
public:
    explicit ClientSocket(bacnet::net::UdpSocket socket) : socket_(std::move(socket)) {}

    class Guard {
    public:
        Guard(Guard&& o) noexcept
            : owner_(std::exchange(o.owner_, nullptr)), exceptions_(o.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (!owner_) return;
            // Unwinding past the guard means the job did not finish its use.
            if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
            owner_->mutex_.unlock();
        }
        bacnet::net::UdpSocket& operator*() { return owner_->socket_; }
        bacnet::net::UdpSocket* operator->() { return &owner_->socket_; }
        // Marks the socket unusable for later jobs, as an abnormal end would.
        void poison() { owner_->poisoned_ = true; }

    private:
        friend class ClientSocket;
        explicit Guard(ClientSocket* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
        ClientSocket* owner_;
        int exceptions_;
    };

    // The text of the poisoned state, after "Socket lock poisoned: ".
    static constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";

    // Waits for the lock. Fails with kPoisonedText when an earlier holder
    // ended abnormally.
    bacnet::Result<Guard, std::string> lock() {
        mutex_.lock();
        if (poisoned_) {
            mutex_.unlock();
            return bacnet::fail(std::string(kPoisonedText));
        }
        return Guard(this);
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    bacnet::net::UdpSocket socket_;
};

// The sockets a connection's object reads go out from. A socket's waiting
// request takes whatever answers reach it, so two reads never wait on one
// socket: a read borrows one that no other read is using, or binds a new one
// when all are busy, and gives it back when it ends. So reads go side by
// side, and one stalled on a silent device holds up no other. At most
// kKeptIdle wait between reads (binding a socket for each read cost more than
// the read itself); the rest close. A read that ends abnormally drops its
// socket: it may be mid-request.
class ObjectSockets {
public:
    static constexpr size_t kKeptIdle = 4;

    // `first`, bound at connect, is the first one lent; later ones are bound
    // for `peer` (bacnet::bind_request_socket).
    ObjectSockets(bacnet::net::SocketAddress peer, bacnet::net::UdpSocket first);

    class Lease {
    public:
        Lease(Lease&& o) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        bacnet::net::UdpSocket& operator*() { return *socket_; }

    private:
        friend class ObjectSockets;
        Lease(ObjectSockets* owner, bacnet::net::UdpSocket socket);
        ObjectSockets* owner_;
        std::optional<bacnet::net::UdpSocket> socket_;
        int exceptions_;
    };

    // An idle socket, or a new one; fails as bacnet::bind_request_socket does.
    bacnet::BResult<Lease> borrow();
    // How many wait to be lent.
    size_t idle() const;

private:
    void give_back(bacnet::net::UdpSocket socket);

    mutable std::mutex mutex_;
    const bacnet::net::SocketAddress peer_;
    std::vector<bacnet::net::UdpSocket> idle_;
};

// The connected device's address and the shared client socket.
struct ClientLink {
    bacnet::net::SocketAddress peer;
    std::shared_ptr<ClientSocket> socket;
    // The value of AppState::link_epoch this link was stored for. A link whose
    // epoch is no longer the current one was revoked by `disconnect` or by a
    // later `connect`.
    uint64_t epoch = 0;
    // The device's max-apdu-length-accepted, read at connect: no request to
    // it and no answer expected from it is planned larger.
    size_t max_apdu = bacnet::kDefaultMaxApdu;
    // What the commands have learned of the device since the connect, shared
    // with the ConnectionInfo of the same connect.
    std::shared_ptr<bacnet::DeviceServices> services = std::make_shared<bacnet::DeviceServices>();
};

// What `connect` keeps of its arguments.
struct ConnectionInfo {
    std::string ip;  // as the front end gave it, without blanks around it
    uint16_t port = 0;
    uint32_t device_id = 0;
    size_t max_apdu = bacnet::kDefaultMaxApdu;  // as in ClientLink
    uint64_t epoch = 0;                         // as in ClientLink
    std::shared_ptr<bacnet::DeviceServices> services = std::make_shared<bacnet::DeviceServices>();
    // The sockets the object reads borrow (none: each binds its own).
    std::shared_ptr<ObjectSockets> object_sockets;
};

// The handle of a running simulator.
using SimulatorHandle = std::shared_ptr<bacnet::SimulatorShared>;

struct AppState {
    Guarded<std::optional<ClientLink>> client_link;
    Guarded<std::optional<ConnectionInfo>> connection;
    Guarded<std::vector<CovSubscriptionInfo>> cov_subscriptions;
    std::atomic<bool> cov_listener_running{false};
    Guarded<std::optional<SimulatorHandle>> simulator;

    // Advanced by `disconnect` and by each `connect` that stores, before
    // either takes a lock: it revokes the link and the record stored before,
    // without waiting for the commands that hold them. A command treats a link
    // or a record of an older epoch as absent ("Not connected"), and the
    // request it runs for one ends at its next receive slice, so nothing
    // queued or running for a device that went silent holds up a disconnect
    // or a connect to another device.
    std::atomic<uint64_t> link_epoch{0};
    // Advanced by each `connect` as it starts, and by `disconnect`. A connect
    // stores its result only while it is still the newest, so one started
    // later (after the user cancelled a slow probe, say) never waits for the
    // older probe and is never overwritten by its late answer, and none
    // stores after a disconnect that came while it probed.
    std::atomic<uint64_t> connect_generation{0};
    // Held by `connect` while it stores: a link and a record stored together
    // always come from the same call.
    Guarded<std::monostate> connect_lock;
};

// The next subscriber process identifier: 1, 2, 3, ... over the life of the
// process, one per `subscribe_cov_cmd`, never reset.
uint32_t next_cov_process_id();

// Removes, in place and keeping the order of the rest, every entry whose
// object type text equals `object_type` octet for octet and whose instance
// equals `object_instance`.
void remove_cov_subscription(std::vector<CovSubscriptionInfo>& list, const std::string& object_type,
                             uint32_t object_instance);

}  // namespace app
