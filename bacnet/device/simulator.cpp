#include "bacnet/device/simulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <system_error>
#include <variant>

#include "bacnet/device/definition_check.h"
#include "bacnet/device/points.h"
#include "bacnet/device/request_loop.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/system_error.h"
#include "bacnet/net/thread_name.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

namespace detail {

struct SetValue {
    std::string key;
    double value = 0;
};
struct SetBool {
    std::string key;
    bool active = false;
};
using SimCommand = std::variant<SetValue, SetBool>;

// First in, first out, unbounded; any thread sends, the device thread takes.
// Every send and the close wake the device thread out of its wait for a
// datagram, so a command or a stop takes effect at once.
class SimCommandQueue {
public:
    SimCommandQueue() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SimCommandQueue() {
        if (wake_fd_ >= 0) ::close(wake_fd_);
    }
    SimCommandQueue(const SimCommandQueue&) = delete;
    SimCommandQueue& operator=(const SimCommandQueue&) = delete;

    bool valid() const { return wake_fd_ >= 0; }
    int wake_fd() const { return wake_fd_; }

    void send(SimCommand c) {
        {
            std::lock_guard<std::mutex> l(mutex_);
            if (closed_) return;
            commands_.push_back(std::move(c));
            pending_.store(true, std::memory_order_release);
        }
        wake();
    }

    void close() {
        {
            std::lock_guard<std::mutex> l(mutex_);
            closed_ = true;
            pending_.store(true, std::memory_order_release);
        }
        wake();
    }

    // Cheap check the device thread makes every turn.
    bool pending() const { return pending_.load(std::memory_order_acquire); }

    // The next command, or none when the queue is empty; `*closed` tells
    // whether the sender has gone.
    std::optional<SimCommand> take(bool* closed) {
        std::lock_guard<std::mutex> l(mutex_);
        *closed = closed_;
        if (commands_.empty()) {
            pending_.store(false, std::memory_order_release);
            return std::nullopt;
        }
        SimCommand c = std::move(commands_.front());
        commands_.pop_front();
        return c;
    }

    void drain_wake() {
        uint64_t n;
        while (::read(wake_fd_, &n, sizeof n) > 0) {
        }
    }

private:
    void wake() {
        const uint64_t one = 1;
        ssize_t r = ::write(wake_fd_, &one, sizeof one);
        (void)r;  // a full counter already wakes the thread
    }

    int wake_fd_;
    std::mutex mutex_;
    std::deque<SimCommand> commands_;
    bool closed_ = false;
    std::atomic<bool> pending_{false};
};

}  // namespace detail

namespace {

using namespace std::chrono;
using detail::SimCommandQueue;

constexpr milliseconds kReceiveWait{250};
constexpr milliseconds kTickInterval{1000};

struct DeviceThreadArgs {
    std::shared_ptr<SimulatorShared> shared;
    std::shared_ptr<SimCommandQueue> queue;
    net::UdpSocket socket;
    uint16_t vendor_id;
    std::vector<SimPointDef> defs;
    OnTick on_tick;
    OnWritten on_written;
    SimClock clock;
};

class DeviceThread {
public:
    explicit DeviceThread(DeviceThreadArgs args) : a_(std::move(args)) {}

    void run() {
        net::set_current_thread_name("bacnet-sim-device");
        SimulatorShared& shared = *a_.shared;
        shared.device_thread.store(std::this_thread::get_id());
        device_.device_id = shared.device_id;
        device_.vendor_id = a_.vendor_id;
        device_.points = build_sim_points(a_.defs);
        a_.defs.clear();
        device_.on_written = [this](const std::string& key, double value) { report_written(key, value); };
        device_.next_invoke_id = [this] { return a_.socket.next_invoke_id(); };
        buffer_.assign(kSimReceiveBuffer, 0);
        reply_.reserve(kSimReceiveBuffer);

        const auto start = now();
        auto last_tick = start;
        publish();
        while (shared.running.load(std::memory_order_acquire)) {
            if (a_.queue->pending()) apply_commands();
            const auto t = now();
            if (t - last_tick >= kTickInterval) {
                last_tick = t;
                generate_sim_values(device_.points,
                                    static_cast<double>(duration_cast<milliseconds>(t - start).count()));
                publish();
                expire_sim_subscriptions(device_.subscriptions, t);
                device_.changes_to_report = true;
            }
            // What the tick, the commands and the passing time brought, then
            // what the datagram brought (a subscription, a write, an answer).
            send_reports(t);
            steady_clock::duration wait = last_tick + kTickInterval - t;
            if (device_.next_resend) wait = std::min<steady_clock::duration>(wait, *device_.next_resend - t);
            receive_and_answer(wait);
            send_reports(now());
        }
        finish();
    }

private:
    steady_clock::time_point now() const { return a_.clock ? a_.clock() : steady_clock::now(); }

    void apply_commands() {
        bool closed = false;
        while (auto c = a_.queue->take(&closed)) {
            std::string key;
            double value = 0;
            if (auto* sv = std::get_if<detail::SetValue>(&*c)) {
                key = std::move(sv->key);
                value = sv->value;
            } else {
                auto& sb = std::get<detail::SetBool>(*c);
                key = std::move(sb.key);
                value = sb.active ? 1.0 : 0.0;
            }
            if (SimPoint* p = set_sim_point_value(device_.points, key, value)) {
                report_written(p->key, sim_present_value(*p));
                publish();
                device_.changes_to_report = true;
            }
        }
        // Every sender gone: the device leaves the loop at the top of the next turn.
        if (closed) a_.shared->running.store(false);
    }

    // Runs `call` under the callback lock, unless the simulator was stopped.
    template <class F>
    void guarded_callback(F&& call) {
        SimulatorShared& shared = *a_.shared;
        std::lock_guard<std::mutex> l(shared.callback_mutex);
        if (!shared.running.load(std::memory_order_acquire)) return;
        try {
            call();
        } catch (...) {
            // The back end's callbacks do not throw; if one does, the device
            // goes on.
        }
    }

    void publish() {
        if (!a_.on_tick) return;
        SimStatus status;
        status.device_id = a_.shared->device_id;
        status.port = a_.shared->port;
        status.running = true;
        status.points = build_sim_point_statuses(device_.points);
        guarded_callback([&] { a_.on_tick(status); });
    }

    void report_written(const std::string& key, double value) {
        if (!a_.on_written) return;
        guarded_callback([&] { a_.on_written(key, value); });
    }

    static net::SocketAddress socket_address(const codec::BipAddress& a) {
        const auto& ip = a.ip;
        return net::SocketAddress::ipv4(uint32_t(ip[0]) << 24 | uint32_t(ip[1]) << 16 | uint32_t(ip[2]) << 8 | ip[3],
                                        a.port);
    }

    static codec::BipAddress bip_address(const net::SocketAddress& a) {
        const uint32_t ip = a.ipv4_host_order();
        return codec::BipAddress{{uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)}, a.port()};
    }

    // Sends the COV notifications that are due at `t`; a failed send is
    // like a lost datagram (a confirmed one is sent again).
    void send_reports(steady_clock::time_point t) {
        if (!sim_report_due(device_, t)) return;
        report_sim_changes(device_, t);
        for (const auto& out : device_.outgoing) (void)a_.socket.send_to(out.datagram, socket_address(out.to));
        device_.outgoing.clear();
    }

    // Waits at most `until_due` (and never more than a receive wait) for a
    // datagram or a wake-up, then answers at most one datagram.
    void receive_and_answer(steady_clock::duration until_due) {
        const int fd = a_.socket.native_handle();
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
            // Rounded up, so that a wait for an instant does not wake just before it.
            auto wait = std::clamp(ceil<milliseconds>(until_due), milliseconds(0), kReceiveWait);
            pollfd fds[2] = {{fd, POLLIN, 0}, {a_.queue->wake_fd(), POLLIN, 0}};
            // One extra millisecond so a wait cut down to the tick does not
            // wake just before it is due.
            const int rc = ::poll(fds, 2, static_cast<int>(wait.count()) + (wait < kReceiveWait ? 1 : 0));
            if (rc <= 0) return;
            if (fds[1].revents != 0) a_.queue->drain_wake();
            if ((fds[0].revents & POLLIN) == 0) return;
            from_len = sizeof from;
            n = ::recvfrom(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
            if (n < 0) return;
        }
        // A datagram longer than the buffer is not processed.
        if (static_cast<size_t>(n) > buffer_.size()) return;
        std::optional<codec::BipAddress> forwarded_from;
        net::SocketAddress to = net::SocketAddress::from_sockaddr(reinterpret_cast<sockaddr*>(&from), from_len);
        if (!answer_sim_datagram(device_, std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(n)),
                                 bip_address(to), now(), reply_, &forwarded_from))
            return;
        if (forwarded_from) to = socket_address(*forwarded_from);
        (void)a_.socket.send_to(reply_, to);
    }

    void finish() {
        SimulatorShared& shared = *a_.shared;
        shared.running.store(false);
        // Release everything the back end gave before telling anyone the
        // thread has ended.
        device_ = SimDeviceState{};
        a_.on_tick = nullptr;
        a_.on_written = nullptr;
        a_.clock = nullptr;
        { net::UdpSocket closing = std::move(a_.socket); }
        a_.queue.reset();
        std::shared_ptr<SimulatorShared> keep = std::move(a_.shared);
        {
            std::lock_guard<std::mutex> l(keep->ended_mutex);
            keep->ended = true;
        }
        keep->ended_cv.notify_all();
    }

    DeviceThreadArgs a_;
    SimDeviceState device_;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> reply_;
};

}  // namespace

SimulatorShared::SimulatorShared(uint32_t id, uint16_t bound_port) : device_id(id), port(bound_port) {
    ended = true;
}

SimulatorShared::~SimulatorShared() = default;

Result<SimulatorHandle, std::string> start_simulator(uint32_t device_id, uint16_t port, uint16_t vendor_id,
                                                     std::vector<SimPointDef> points, OnTick on_tick,
                                                     OnWritten on_written, SimulatorOptions options) {
    if (auto fault = sim_definition_fault(device_id, points)) return fail(std::move(*fault));
    auto bound = net::UdpSocket::bind_any(port);
    if (!bound) bound = net::UdpSocket::bind_any(0);
    if (!bound) return fail("Sim socket bind: " + net::system_error_text(bound.error()));
    net::UdpSocket socket = std::move(bound).value();
    auto local = socket.local_address();
    if (!local) return fail("local_addr: " + net::system_error_text(local.error()));

    auto queue = std::make_shared<SimCommandQueue>();
    if (!queue->valid()) return fail("spawn device thread: " + net::system_error_text(errno));
    auto shared = std::make_shared<SimulatorShared>(device_id, local->port());
    shared->sender = queue;
    shared->running.store(true);
    shared->ended = false;

    auto body = std::make_unique<DeviceThread>(DeviceThreadArgs{shared, queue, std::move(socket), vendor_id,
                                                                std::move(points), std::move(on_tick),
                                                                std::move(on_written), std::move(options.clock)});
    try {
        std::thread([body = std::move(body)]() mutable {
            body->run();
            body.reset();
        }).detach();
    } catch (const std::system_error& e) {
        shared->running.store(false);
        shared->ended = true;
        return fail("spawn device thread: " + net::system_error_text(e.code().value()));
    }
    return shared;
}

bool simulator_is_running(const SimulatorHandle& handle) {
    return handle && handle->running.load(std::memory_order_acquire);
}

void stop_simulator(const SimulatorHandle& handle) {
    if (!handle) return;
    handle->running.store(false, std::memory_order_release);
    std::shared_ptr<SimCommandQueue> sender;
    {
        std::lock_guard<std::mutex> l(handle->sender_mutex);
        sender = std::move(handle->sender);
    }
    if (sender) sender->close();
    // Wait out a callback in progress, so none comes after this returns. A
    // callback that stops its own simulator must not wait for itself.
    if (handle->device_thread.load() != std::this_thread::get_id()) {
        std::lock_guard<std::mutex> l(handle->callback_mutex);
    }
}

namespace {

void send_command(const SimulatorHandle& handle, detail::SimCommand c) {
    if (!handle) return;
    std::lock_guard<std::mutex> l(handle->sender_mutex);
    if (handle->sender) handle->sender->send(std::move(c));
}

}  // namespace

void simulator_set_value(const SimulatorHandle& handle, const std::string& key, double value) {
    send_command(handle, detail::SetValue{key, value});
}

void simulator_set_bool(const SimulatorHandle& handle, const std::string& key, bool active) {
    send_command(handle, detail::SetBool{key, active});
}

bool wait_simulator_ended(const SimulatorHandle& handle, std::chrono::milliseconds timeout) {
    if (!handle) return true;
    std::unique_lock<std::mutex> l(handle->ended_mutex);
    return handle->ended_cv.wait_for(l, timeout, [&] { return handle->ended; });
}

}  // namespace bacnet
