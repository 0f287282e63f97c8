#include "bacnet/client/segments.h"

#include <algorithm>

namespace bacnet {

SegmentedAnswer::Taken SegmentedAnswer::take(const codec::Apdu& s) {
    const bool first = !started_;
    if (first) {
        // A transfer begins with segment 0 alone; any other is left over
        // from elsewhere.
        if (s.sequence_number != 0) return {};
        started_ = true;
        service_choice_ = s.service_choice;
        // The server proposes, this side decides: 1 to its own limit.
        window_ = std::clamp<uint8_t>(s.window_size, 1, limits_.max_window);
    } else {
        if (s.service_choice != service_choice_) return {};
        if (s.sequence_number != uint8_t(last_ + 1)) {
            // Behind the last one in order it is a duplicate, already taken
            // in; ahead of it, segments went missing and are asked for again
            // (a negative ACK). Either way the server hears the last number
            // received in order, and the next window counts from there.
            const bool duplicate = uint8_t(last_ - s.sequence_number) < 128;
            window_start_ = last_;
            return {Step::Wait, ack(last_, !duplicate)};
        }
    }
    if (segments_ + 1 > limits_.max_segments || data_.size() + s.service_data.size() > limits_.max_octets) {
        return {Step::TooLong, std::nullopt};
    }
    data_.insert(data_.end(), s.service_data.begin(), s.service_data.end());
    ++segments_;
    last_ = s.sequence_number;
    if (!s.more_follows) return {Step::Whole, ack(last_, false)};
    // The server waits for an ACK after the first segment (it learns the
    // window from it) and after each full window.
    if (first || last_ == uint8_t(window_start_ + window_)) {
        window_start_ = last_;
        return {Step::Wait, ack(last_, false)};
    }
    return {};
}

}  // namespace bacnet
