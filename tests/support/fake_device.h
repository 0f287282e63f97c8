// A BACnet/IP device on 127.0.0.1 that writes its octets itself, for the
// cases a peer stack cannot play: it answers each confirmed request through a
// handler and sends a Complex-ACK longer than one APDU as a server does
// (segment 0 alone, then windows of segments, each answered by the client's
// Segment-ACK), with chosen faults on the way (a duplicate, a missing segment,
// an end of sending, more segments than the client accepts), or refuses such
// an answer with an Abort as a device that does not segment.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/net/udp_socket.h"

namespace testsupport {

using Octets = std::vector<uint8_t>;

// What the device makes of one confirmed request.
struct FakeAnswer {
    enum class Kind { None, ComplexAck, Apdu };
    Kind kind = Kind::None;
    Octets octets;  // ComplexAck: the service data; Apdu: a whole APDU (a refusal, a Simple-ACK)

    static FakeAnswer ack(Octets service_data) { return {Kind::ComplexAck, std::move(service_data)}; }
    static FakeAnswer apdu(Octets whole) { return {Kind::Apdu, std::move(whole)}; }
    static FakeAnswer none() { return {}; }
};

struct FakeRequest {
    uint8_t invoke_id = 0;
    uint8_t service = 0;
    uint8_t max_segments_code = 0;
    uint8_t max_apdu_code = 0;
    bool segmented_response_accepted = false;
    Octets body;
};

// How the device sends an answer longer than one APDU.
struct Segmenting {
    bool enabled = true;  // false: such an answer is refused (below)
    size_t max_apdu = 1476;  // the largest APDU it sends (never more than the client accepts)
    uint8_t proposed_window = 16;
    // Faults, each at most once in a transfer:
    std::optional<uint8_t> duplicate;   // this segment goes out twice
    std::optional<uint8_t> drop;        // this segment is left out the first time it is due
    std::optional<uint8_t> stop_after;  // nothing goes out after this segment
    // As a server's segment timer: the window not yet acknowledged goes out
    // again after this long without a Segment-ACK (none: never).
    std::optional<std::chrono::milliseconds> resend_after;
    bool past_the_clients_limit = false;  // sends more segments than the client accepts
    // The refusal of an answer it does not send: an Abort or Reject APDU, its
    // invoke id written in; Abort segmentation-not-supported unless chosen.
    Octets too_long{0x71, 0x00, 0x04};
};

class FakeDevice {
public:
    using Handler = std::function<FakeAnswer(const FakeRequest&)>;

    explicit FakeDevice(Handler handler, Segmenting segmenting = {})
        : handler_(std::move(handler)),
          segmenting_(segmenting),
          socket_(bacnet::net::UdpSocket::bind(bacnet::net::SocketAddress::parse("127.0.0.1:0").value()).value()),
          thread_([this] { run(); }) {}
    ~FakeDevice() {
        stop_ = true;
        thread_.join();
    }

    bacnet::net::SocketAddress address() const { return socket_.local_address().value(); }
    uint16_t port() const { return address().port(); }

    // Every datagram it received (requests, Segment-ACKs, Aborts) and sent, in order.
    std::vector<Octets> received() const { return side(true); }
    std::vector<Octets> sent() const { return side(false); }

    // Both in the order they came and went (one thread does both).
    struct Datagram {
        bool to_device = true;
        Octets bytes;
    };
    std::vector<Datagram> traffic() const {
        std::lock_guard<std::mutex> g(mu_);
        return traffic_;
    }
    // Forgets what came and went so far.
    void clear() {
        std::lock_guard<std::mutex> g(mu_);
        traffic_.clear();
        requests_.clear();
    }
    // The confirmed requests it received, in order.
    std::vector<FakeRequest> requests() const {
        std::lock_guard<std::mutex> g(mu_);
        return requests_;
    }
    // Waits (bounded) until `n` datagrams have come, or until what came
    // satisfies `done`.
    bool wait_for_received(size_t n, std::chrono::milliseconds limit) const {
        return wait_for_received([n](const std::vector<Octets>& got) { return got.size() >= n; }, limit);
    }
    bool wait_for_received(const std::function<bool(const std::vector<Octets>&)>& done,
                           std::chrono::milliseconds limit) const {
        std::unique_lock<std::mutex> g(mu_);
        return cv_.wait_for(g, limit, [&] { return done(side_locked(true)); });
    }

    // The APDU of a datagram of ours or of the client (two-octet NPDU or longer).
    static std::optional<bacnet::codec::Apdu> apdu_of(std::span<const uint8_t> d) {
        auto opened = bacnet::codec::open_datagram(d);
        if (!opened.ok()) return std::nullopt;
        return opened->apdu;
    }

private:
    struct Transfer {
        uint8_t invoke_id = 0;
        uint8_t service = 0;
        bacnet::net::SocketAddress to;
        std::vector<Octets> segments;  // service data of each
        size_t window_start = 0;       // the first segment not yet acknowledged
        size_t window = 1;             // the segments of the window being sent
        std::chrono::steady_clock::time_point last_sent{};
        bool dropped = false, duplicated = false, stopped = false;
    };

    std::vector<Octets> side_locked(bool to_device) const {
        std::vector<Octets> out;
        for (const auto& d : traffic_) {
            if (d.to_device == to_device) out.push_back(d.bytes);
        }
        return out;
    }
    std::vector<Octets> side(bool to_device) const {
        std::lock_guard<std::mutex> g(mu_);
        return side_locked(to_device);
    }

    void send(const Octets& apdu, const bacnet::net::SocketAddress& to) {
        auto frame = bacnet::codec::frame_datagram(bacnet::codec::Npdu{}, apdu).value();
        {
            std::lock_guard<std::mutex> g(mu_);
            traffic_.push_back({false, frame});
        }
        (void)socket_.send_to(frame, to);
    }

    void send_segment(Transfer& t, size_t seq) {
        if (t.stopped) return;
        t.last_sent = std::chrono::steady_clock::now();
        if (segmenting_.drop && *segmenting_.drop == seq && !t.dropped) {
            t.dropped = true;
            return;
        }
        const bool more = seq + 1 < t.segments.size();
        Octets apdu{uint8_t(more ? 0x3C : 0x38), t.invoke_id, uint8_t(seq), segmenting_.proposed_window, t.service};
        apdu.insert(apdu.end(), t.segments[seq].begin(), t.segments[seq].end());
        send(apdu, t.to);
        if (segmenting_.duplicate && *segmenting_.duplicate == seq && !t.duplicated) {
            t.duplicated = true;
            send(apdu, t.to);
        }
        if (segmenting_.stop_after && *segmenting_.stop_after == seq) t.stopped = true;
    }

    void answer(const FakeRequest& r, const bacnet::net::SocketAddress& from) {
        FakeAnswer a = handler_(r);
        if (a.kind == FakeAnswer::Kind::None) return;
        if (a.kind == FakeAnswer::Kind::Apdu) return send(a.octets, from);
        size_t limit = bacnet::codec::max_apdu_octets(r.max_apdu_code);
        if (limit == 0) limit = 50;
        limit = std::min(limit, segmenting_.max_apdu);
        if (3 + a.octets.size() <= limit) {
            Octets apdu;
            bacnet::codec::encode_complex_ack(apdu, r.invoke_id, r.service);
            apdu.insert(apdu.end(), a.octets.begin(), a.octets.end());
            return send(apdu, from);
        }
        Octets refusal;
        if (!segmenting_.enabled || !r.segmented_response_accepted) {
            refusal = segmenting_.too_long;
            refusal.at(1) = r.invoke_id;
            return send(refusal, from);
        }
        Transfer t{r.invoke_id, r.service, from, {}};
        const size_t per_segment = limit - 5;
        for (size_t at = 0; at < a.octets.size(); at += per_segment) {
            t.segments.emplace_back(a.octets.begin() + at,
                                    a.octets.begin() + std::min(a.octets.size(), at + per_segment));
        }
        const size_t accepted = bacnet::codec::max_segments_count(r.max_segments_code);
        if ((accepted != 0 && t.segments.size() > accepted && !segmenting_.past_the_clients_limit) ||
            t.segments.size() > 256) {
            bacnet::codec::encode_abort(refusal, r.invoke_id, bacnet::codec::abort_reason::BufferOverflow, true);
            return send(refusal, from);
        }
        transfer_ = std::move(t);
        send_segment(*transfer_, 0);
    }

    // A Segment-ACK of the client: the next window after the number it
    // names. As a server does, it passes over an ACK that moves nothing (an
    // older one, or a positive one for where the window already begins).
    void acknowledged(const bacnet::codec::Apdu& ack) {
        if (!transfer_ || ack.invoke_id != transfer_->invoke_id || ack.server) return;
        const size_t next = size_t(ack.sequence_number) + 1;
        if (next >= transfer_->segments.size()) {
            transfer_.reset();  // the last one is in
            return;
        }
        if (next < transfer_->window_start || (next == transfer_->window_start && !ack.negative_ack)) return;
        transfer_->window_start = next;
        transfer_->window = std::max<size_t>(1, std::min<size_t>(ack.window_size, segmenting_.proposed_window));
        send_window();
    }

    void send_window() {
        const size_t from = transfer_->window_start;
        for (size_t seq = from; seq < std::min(transfer_->segments.size(), from + transfer_->window); ++seq) {
            send_segment(*transfer_, seq);
        }
    }

    // The server's segment timer: no acknowledgement for a while, so the
    // window goes out again.
    void resend_when_unacknowledged() {
        if (!transfer_ || !segmenting_.resend_after || transfer_->stopped) return;
        if (std::chrono::steady_clock::now() - transfer_->last_sent < *segmenting_.resend_after) return;
        send_window();
    }

    void run() {
        uint8_t buf[2048];
        while (!stop_) {
            resend_when_unacknowledged();
            auto got = socket_.recv_from_for(buf, std::chrono::milliseconds(10));
            if (!got.ok()) continue;
            const Octets d(buf, buf + got->size);
            auto apdu = apdu_of(d);
            std::optional<FakeRequest> request;
            if (apdu && apdu->type == bacnet::codec::PduType::ConfirmedRequest && !apdu->segmented) {
                request = FakeRequest{apdu->invoke_id,
                                      apdu->service_choice,
                                      apdu->max_segments,
                                      apdu->max_apdu,
                                      apdu->segmented_response_accepted,
                                      Octets(apdu->service_data.begin(), apdu->service_data.end())};
            }
            {
                std::lock_guard<std::mutex> g(mu_);
                traffic_.push_back({true, d});
                if (request) requests_.push_back(*request);
            }
            cv_.notify_all();
            if (request) {
                answer(*request, got->from);
            } else if (apdu && apdu->type == bacnet::codec::PduType::SegmentAck) {
                acknowledged(*apdu);
            } else if (apdu && apdu->type == bacnet::codec::PduType::Abort && transfer_ &&
                       apdu->invoke_id == transfer_->invoke_id) {
                transfer_.reset();
            }
        }
    }

    Handler handler_;
    Segmenting segmenting_;
    bacnet::net::UdpSocket socket_;
    std::optional<Transfer> transfer_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Datagram> traffic_;
    std::vector<FakeRequest> requests_;
    std::thread thread_;
};

}  // namespace testsupport
