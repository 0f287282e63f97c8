// A segmented Complex-ACK taken in as the side that asked (ASHRAE 135 clause
// 5.4.4): the segments put back together in order, and the Segment-ACK each
// one calls for. No sockets here: the engine sends what this asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bacnet/client/figures.h"
#include "bacnet/codec/apdu.h"

namespace bacnet {

// What a whole answer may come to, and the most segments between two
// Segment-ACKs that this side takes, whatever the server proposes.
struct SegmentLimits {
    size_t max_segments = kMaxAnswerSegments;
    size_t max_octets = kMaxAnswerOctets;
    uint8_t max_window = kMaxSegmentWindow;
};

// A Segment-ACK to send to the server (the server bit clear).
struct SegmentAckToSend {
    uint8_t sequence_number = 0;
    uint8_t window_size = 1;
    bool negative = false;
    bool operator==(const SegmentAckToSend&) const = default;
};

class SegmentedAnswer {
public:
    explicit SegmentedAnswer(SegmentLimits limits = {}) : limits_(limits) {}

    enum class Step {
        Wait,     // more segments to come
        Whole,    // the last segment is in: data() is the whole answer
        TooLong,  // the answer passes the limits: the transfer is to be aborted
    };
    struct Taken {
        Step step = Step::Wait;
        std::optional<SegmentAckToSend> ack;
        bool operator==(const Taken&) const = default;
    };

    // One segment of the answer: a segmented Complex-ACK that carries the
    // request's invoke id. Before the first segment (sequence number 0) every
    // other one is passed over without an answer.
    Taken take(const codec::Apdu& segment);

    // Whether the first segment has come, so a transfer is under way.
    bool started() const { return started_; }
    // The service data of the segments taken in order, put together.
    const std::vector<uint8_t>& data() const { return data_; }

private:
    SegmentAckToSend ack(uint8_t sequence_number, bool negative) const {
        return SegmentAckToSend{sequence_number, window_, negative};
    }

    SegmentLimits limits_;
    bool started_ = false;
    uint8_t service_choice_ = 0;
    uint8_t window_ = 1;       // the actual window size
    uint8_t last_ = 0;         // the last sequence number received in order
    uint8_t window_start_ = 0; // the sequence number last acknowledged
    size_t segments_ = 0;
    std::vector<uint8_t> data_;
};

}  // namespace bacnet
